'use strict';
// The page once the program has ended (crashed or killed) while the settings
// window stays open: a switch says so plainly and stays as it was.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const NOT_RUNNING = 'Pexlor is not running.';

test('a switch turned after the program has ended says it is not running and does not turn', async () => {
  const state = snapshot({ settings: {
    overlayVisible: false, soundEnabled: false,
    audio: { overlayEnabled: false, hotkeyAudio: 'Alt+R' },
    cursor: { enabled: false, source: 'preset', preset: 'ring' },
    status: { enabled: false },
  } });
  state.audio = state.settings.audio;
  const cases = [
    // view, what is clicked, how the switch shows, the path of the setting it stands for
    ['home', '#home-crosshair-switch', '#home-crosshair-switch', ['settings', 'overlayVisible']],
    ['home', '#home-radar-switch', '#home-radar-switch', ['audio', 'overlayEnabled']],
    ['home', '#home-cursor-switch', '#home-cursor-switch', ['settings', 'cursor', 'enabled']],
    ['home', '#home-status-switch', '#home-status-switch', ['settings', 'status', 'enabled']],
    ['audio', '#audio-overlay-enabled', '#audio-overlay-enabled', ['audio', 'overlayEnabled']],
    ['settings', '#set-sound-enabled', '#set-sound-enabled', ['settings', 'soundEnabled']],
    ['crosshair', '#overlay-switch-row', '#master-switch', ['settings', 'overlayVisible']],
  ];
  for (const [view, target, shown, setting] of cases) {
    await session.withPage('/index.html', { state }, async ({ page, mock }) => {
      await appReady(page);
      await page.evaluate((v) => App.switchView(v), view);
      const look = () => page.evaluate(([selector, path]) => {
        const node = document.querySelector(selector);
        const value = path.reduce((object, key) => object[key], App.state);
        return [node.checked === undefined ? node.classList.contains('on') : node.checked, value];
      }, [shown, setting]);
      const before = await look();
      assert.deepEqual(before, [false, false], `${target} starts off`);

      await mock.endProgram();
      await page.click(target);
      await page.waitForFunction((text) => {
        const toast = document.querySelector('.toast');
        return toast !== null && toast.classList.contains('show') && toast.textContent === text;
      }, NOT_RUNNING, { timeout: 5000 });
      assert.equal(await page.$eval('.toast', (n) => n.classList.contains('error')), true, target);
      assert.deepEqual(await look(), before, `${target} and its setting stay as they were`);
    });
  }
});

test('the served page API marks a request that finds neither the program nor its event stream', async () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const { launchBrowser } = require('../harness.js');
  const pageApi = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'desktop', 'host', 'page-api.js'), 'utf8');
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    // The program has gone: its address answers nothing, the stream included.
    await page.route('http://pexlor.test/**', (route) => {
      const url = new URL(route.request().url());
      if (url.pathname === '/') {
        return route.fulfill({ contentType: 'text/html', body: '<script src="/_pexlor/page-api.js"></script>' });
      }
      if (url.pathname === '/_pexlor/page-api.js') return route.fulfill({ contentType: 'text/javascript', body: pageApi });
      return route.abort('connectionrefused');
    });
    await page.goto('http://pexlor.test/');
    const answer = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get').then(
      () => 'answered', (error) => error));
    assert.deepEqual(answer, { notRunning: true });
  } finally {
    await browser.close();
  }
});
