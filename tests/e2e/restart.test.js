'use strict';
// Driven by run-restart.sh: pexlor.exe under Wine is killed while its
// settings page stays open, as a crash leaves it, and started again in the
// same prefix. The new run counts its snapshots and revisions from 1 again;
// the page, whose first run counted far past that, must take the new run's
// state as it is, write nothing stale back, and follow what changes after.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { spawn, execFileSync } = require('node:child_process');
const { launchBrowser } = require('../ui/harness.js');
const { launchUrl } = require('../../tools/wine/launch-url.js');
const { eventually } = require('./eventually.js');

const PROGRAM = process.env.PEXLOR_E2E_PROGRAM;
const TRAY_DRIVER = process.env.PEXLOR_E2E_TRAY_DRIVER;
const LAUNCH_FILE = process.env.PEXLOR_E2E_LAUNCH_FILE;
const STORE_FILE = process.env.PEXLOR_E2E_STORE;
const LOG_DIR = process.env.PEXLOR_E2E_LOG_DIR;

// Where the first run's counts must have got to before the kill: above
// anything the second run counts to while it is checked here.
const FIRST_RUN_NUMBER = 60;
const RENAMED = 'Renamed before the kill';
const RENAMED_AGAIN = 'Renamed after the restart';
const DRAWN = 'Drawn after the restart';
const LIMIT_MS = 30000;
// A step that hangs fails on its own, the later ones still run.
const STEP = { timeout: 4 * LIMIT_MS };

function storedJson() {
  try {
    return JSON.parse(fs.readFileSync(STORE_FILE, 'utf8'));
  } catch {
    return null;  // not written yet
  }
}

// One run of the program, its output in a log of its own. `ended` settles
// with its exit code, or the signal that ended it.
function startProgram(name) {
  fs.rmSync(LAUNCH_FILE, { force: true });
  const log = fs.openSync(`${LOG_DIR}/pexlor-${name}.log`, 'w');
  const child = spawn('wine', [PROGRAM], { stdio: ['ignore', log, log] });
  fs.closeSync(log);
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const run = { name, child, ended, running: true };
  ended.then(() => { run.running = false; });
  return run;
}

let browser;
let context;
let page;  // the window opened for the first run, kept open throughout
let newWindow;  // the second run's own window
let origin;
let first;
let second;
let renamedId;
let firstSnapshot;  // the first run's name and last number, from a state_get before the kill
const runs = [];

const banner = () => page.evaluate(() => {
  const node = document.getElementById('program-gone');
  return node.hidden ? null : node.textContent.trim();
});

const cardName = (id) => page.evaluate((profileId) => {
  const card = document.querySelector(`#library-grid .library-card[data-profile-id="${profileId}"]`);
  return card ? card.querySelector('.card-name').textContent : null;
}, id);

before(async () => {
  browser = await launchBrowser();
  // One cookie jar, as one browser has: the second run's window hands the
  // first run's page the new cookie through it.
  context = await browser.newContext();
});

after(async () => {
  if (browser) await browser.close();
  // A run the checks left behind is ended by its pid.
  for (const run of runs) if (run.running) run.child.kill('SIGKILL');
});

test('the first run opens its window and the page shows its state', STEP, async () => {
  first = startProgram('first');
  runs.push(first);
  const url = await launchUrl(LAUNCH_FILE);
  origin = new URL(url).origin;
  page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  await page.goto(url);
  await page.waitForFunction(() => window.App && App.state.profiles.length > 1, null, { timeout: LIMIT_MS });
  assert.equal(await banner(), null);
});

test('before the kill the first run counts well past where a new run starts, with a profile renamed', STEP, async (t) => {
  const target = await page.evaluate(() => App.state.profiles.find((p) => p.id !== App.state.activeProfileId));
  renamedId = target.id;
  await page.evaluate((profile) => pexlor.saveProfile(profile), { ...target, name: RENAMED });
  await page.click('.rail-button[data-view="library"]');
  await eventually('the renamed card', async () => (await cardName(renamedId)) === RENAMED);

  // Settings changes from the page, each answered before the next.
  let changes = 0;
  let value = 0;
  firstSnapshot = { snapshotNumber: 0 };
  while (firstSnapshot.snapshotNumber < FIRST_RUN_NUMBER) {
    assert.ok(changes < 10 * FIRST_RUN_NUMBER, `snapshot ${firstSnapshot.snapshotNumber} after ${changes} changes`);
    value = Math.round((0.2 + (changes % 50) / 100) * 100) / 100;
    firstSnapshot = await page.evaluate(async (v) => {
      await pexlor.updateSettings({ magnifierPosX: v });
      const { snapshotNumber, snapshotRun } = await window.__PEXLOR_HOST__.invoke('state_get');
      return { snapshotNumber, snapshotRun };
    }, value);
    changes += 1;
  }
  t.diagnostic(`first run ${firstSnapshot.snapshotRun}: snapshot ${firstSnapshot.snapshotNumber} after ${changes} changes`);
  // All of it stored, so the run after the kill starts from it.
  await eventually('the last change and the rename in the store file', () => {
    const store = storedJson();
    return store && store.settings.magnifierPosX === value && store.settings.status.pingIntervalMs === 1000 &&
      store.profiles.some((p) => p.id === renamedId && p.name === RENAMED);
  });
});

test('killed, the program leaves its page saying Pexlor is not running', STEP, async () => {
  first.child.kill('SIGKILL');
  assert.equal(await first.ended, 'SIGKILL');
  await eventually('the banner', async () => (await banner()) === 'Pexlor is not running.');
});

// Held by the test: the state the old page asks for once its stream is back.
const heldStates = [];
let holdingStates = false;

test('started again in the same prefix, on the same port: its window hands the old page the cookie and its stream comes back', STEP, async () => {
  // A setting the second run loads other than the page shows it.
  const store = storedJson();
  store.settings.status.pingIntervalMs = 1500;
  fs.writeFileSync(STORE_FILE, JSON.stringify(store));

  await page.evaluate(() => {
    window.__streamOpens = 0;
    window.__PEXLOR_HOST__.watchStream((open) => { if (open) window.__streamOpens += 1; });
  });
  holdingStates = true;
  await page.route('**/_pexlor/invoke', (route) => {
    if (holdingStates && (route.request().postData() || '').includes('"command":"state_get"')) heldStates.push(route);
    else route.continue();
  });

  // The old page's stream refused for its first run's cookie before the new
  // window hands over the second's: a browser that opens the window late.
  let refused = false;
  page.on('response', (response) => {
    if (response.url().includes('/_pexlor/events') && response.status() === 403) refused = true;
  });
  second = startProgram('second');
  runs.push(second);
  const url = await launchUrl(LAUNCH_FILE);
  assert.equal(new URL(url).origin, origin, 'the second run serves on the first run\'s port');
  await eventually('the old cookie refused on the old page\'s stream', () => refused);
  newWindow = await context.newPage();
  await newWindow.goto(url);
  // The user goes back to the window left open.
  await page.bringToFront();
  await page.waitForFunction(() => window.__streamOpens > 0, null, { timeout: LIMIT_MS });
  await eventually('the state asked for after the reconnect', () => heldStates.length > 0);
});

async function releaseStates() {
  holdingStates = false;
  for (const route of heldStates.splice(0)) await route.continue();
  await page.unroute('**/_pexlor/invoke');
}

async function editAndRenameMeanwhile() {
  await page.click('.rail-button[data-view="status"]');
  // Every toast the page shows from here on.
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      const toast = document.querySelector('.toast.show');
      if (toast) window.__toasts.push(toast.textContent);
    }).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
  });
  const shown = await page.$eval('#status-corner', (n) => n.value);
  await page.selectOption('#status-corner', shown === 'top_right' ? 'bottom_right' : 'top_right');
  await page.waitForFunction((corner) => window.__toasts.includes('Pexlor is not running.') &&
    App.state.settings.status.corner === corner && document.getElementById('status-corner').value === corner,
  shown, { timeout: LIMIT_MS });
  assert.equal(storedJson().settings.status.pingIntervalMs, 1500);

  // The second run's own window renames it: the profile's text is then at
  // its second revision in both runs, and the old page holds the first run's.
  await newWindow.waitForFunction((id) => window.App && App.state.profiles.some((p) => p.id === id), renamedId,
    { timeout: LIMIT_MS });
  const profile = await newWindow.evaluate((id) => App.state.profiles.find((p) => p.id === id), renamedId);
  assert.equal(profile.name, RENAMED, 'the second run loaded the rename');
  await newWindow.evaluate((renamed) => pexlor.saveProfile(renamed), { ...profile, name: RENAMED_AGAIN });
}

test('while that state is on its way an edit on the old page is refused, and the second run\'s own window renames the profile again', STEP, async () => {
  try {
    await editAndRenameMeanwhile();
  } finally {
    await releaseStates();
  }
  await eventually('the banner to go', async () => (await banner()) === null);
});

test('the old page\'s own status edit goes out with the second run\'s settings, not its own old ones', STEP, async () => {
  // At once, as a user would act when the page is back.
  const corner = (await page.$eval('#status-corner', (n) => n.value)) === 'bottom_left' ? 'top_left' : 'bottom_left';
  await page.selectOption('#status-corner', corner);
  const status = await eventually('the corner in the store file', () => {
    const s = storedJson()?.settings?.status;
    return s && s.corner === corner && s;
  });
  assert.equal(status.pingIntervalMs, 1500, 'the probe interval the second run loaded is kept');
  await page.waitForFunction(() => document.getElementById('status-ping-interval').value === '1500', null, { timeout: LIMIT_MS });
});

test('another client\'s changes show on the old page: that rename, and the tray\'s crosshair switch', STEP, async () => {
  await page.click('.rail-button[data-view="library"]');
  await eventually('the second rename on the old page', async () => (await cardName(renamedId)) === RENAMED_AGAIN);

  await page.click('.rail-button[data-view="home"]');
  assert.equal(await page.evaluate(() => App.state.settings.overlayVisible), false);
  // "Show crosshair", the tray menu's second item.
  execFileSync('wine', [TRAY_DRIVER, 'pick', '2'], { stdio: 'ignore' });
  await page.waitForFunction(() => App.state.settings.overlayVisible === true &&
    document.getElementById('home-crosshair-switch').checked === true, null, { timeout: LIMIT_MS });
});

test('a crosshair drawn and saved on the old page is listed there, active', STEP, async () => {
  await page.click('.rail-button[data-view="library"]');
  await page.click('#library-new');
  const canvas = await page.$eval('#draw-canvas', (c) => c.getBoundingClientRect().toJSON());
  await page.mouse.click(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
  await page.fill('#draw-name', DRAWN);
  await page.click('#draw-save');
  const saved = await eventually('the drawing in the store file, active', () => {
    const store = storedJson();
    const p = store && store.profiles.find((q) => q.name === DRAWN);
    return p && store.settings.activeProfileId === p.id && p;
  });
  await page.click('.rail-button[data-view="library"]');
  await page.waitForFunction((id) => {
    const card = document.querySelector(`#library-grid .library-card[data-profile-id="${id}"]`);
    return card && card.classList.contains('active') && App.state.activeProfileId === id;
  }, saved.id, { timeout: LIMIT_MS });
  assert.equal(await cardName(saved.id), DRAWN);
  assert.deepEqual(page.problems, []);
});

test('the second run quits from its tray with 0, having counted below where the first run had got', STEP, async (t) => {
  const { snapshotNumber, snapshotRun } = await newWindow.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
  execFileSync('wine', [TRAY_DRIVER, 'pick', '6'], { stdio: 'ignore' });
  let timer;
  const code = await Promise.race([second.ended, new Promise((resolve) => { timer = setTimeout(() => resolve('still running'), LIMIT_MS); })]);
  clearTimeout(timer);
  assert.equal(code, 0);
  // So the page followed another run's counts, not a later number of the first run's.
  t.diagnostic(`second run ${snapshotRun}: snapshot ${snapshotNumber} at the end`);
  assert.notEqual(snapshotRun, firstSnapshot.snapshotRun);
  assert.ok(snapshotNumber < firstSnapshot.snapshotNumber, `the second run counted to ${snapshotNumber}`);
});
