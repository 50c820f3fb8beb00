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
  const { launchBrowser, servedPageApi } = require('../harness.js');
  const pageApi = servedPageApi();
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

test('an event stream that stays away brings a lasting "not running" banner, gone once the stream is back', async () => {
  const state = snapshot({ settings: { overlayVisible: false } });
  await session.withPage('/index.html', { state, clock: true }, async ({ page, mock }) => {
    await appReady(page);
    // The banner's text when shown, and whether the update banner is shown.
    const banners = () => page.evaluate(() => {
      const gone = document.getElementById('program-gone');
      return [gone.hidden ? null : gone.textContent.trim(), !document.getElementById('update-banner').hidden];
    });
    await mock.emit('update:available', { version: '9.9.9' });
    assert.deepEqual(await banners(), [null, true]);

    // Back within the browser's 3-s wait before it reconnects: nothing to say.
    await mock.dropStream();
    await page.clock.runFor(3000);
    await mock.restoreStream();
    await page.clock.runFor(5000);
    assert.deepEqual(await banners(), [null, true], 'a quick reconnect');

    await mock.dropStream();
    await page.clock.runFor(4000);
    assert.deepEqual(await banners(), [NOT_RUNNING, false], 'shown, the update banner out of its way');
    await page.clock.runFor(60000);
    assert.deepEqual(await banners(), [NOT_RUNNING, false], 'still shown a minute on');

    // A change the page missed while away is drawn once the stream is back.
    await page.evaluate(() => { window.__pexlorMock.state.settings.overlayVisible = true; });
    await mock.restoreStream();
    assert.deepEqual(await banners(), [null, true], 'gone with the stream back');
    await page.waitForFunction(() => document.getElementById('master-switch').classList.contains('on'));

    await mock.endProgram();
    await page.clock.runFor(4000);
    assert.deepEqual(await banners(), [NOT_RUNNING, false], 'the program ended');
  });
});

test('the served page API tells the page when its event stream drops and when it is back', async () => {
  const { launchBrowser, servedPageApi } = require('../harness.js');
  const pageApi = servedPageApi();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    // Each stream gives one comment and ends; the second attempt to reconnect finds nobody.
    // The watch is set in the page API's own script: from a later one it could
    // come after the first open and see the stream open at once.
    let attempts = 0;
    const watched = `${pageApi}
;window.seen = []; __PEXLOR_HOST__.watchStream((open) => window.seen.push(open));`;
    await page.route('http://pexlor.test/**', (route) => {
      const url = new URL(route.request().url());
      if (url.pathname === '/') {
        return route.fulfill({ contentType: 'text/html', body: '<script src="/_pexlor/page-api.js"></script>' });
      }
      if (url.pathname === '/_pexlor/page-api.js') return route.fulfill({ contentType: 'text/javascript', body: watched });
      if (url.pathname === '/_pexlor/events') {
        attempts += 1;
        if (attempts === 2) return route.abort('connectionrefused');
        return route.fulfill({ contentType: 'text/event-stream', body: ': live\n\n' });
      }
      return route.abort('connectionrefused');
    });
    await page.goto('http://pexlor.test/');
    await page.waitForFunction(() => window.seen.length >= 4, null, { timeout: 15000 });
    assert.deepEqual((await page.evaluate(() => window.seen)).slice(0, 4), [false, true, false, true]);
    assert.equal(attempts >= 3, true);
  } finally {
    await browser.close();
  }
});
