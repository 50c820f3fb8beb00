'use strict';
// Run by state-order.sh against pexlor.exe under Wine: the program's own
// page in Chromium, and in each round a refresh (App.refreshState, one
// state_get of the whole library) with a change made a random moment into
// it, by the page itself (App.updateSettings) or by another client (the same
// command from a plain loopback client, as a second window or a script
// makes it). Once the refresh's answer and the change's frame have come,
// what the page shows is set beside what the program stores. Then windows
// opened anew, each dragging a slider for a second from the moment its
// scripts run, while its first state_get is on its way. Prints figures;
// checks nothing.
const http = require('node:http');
const { launchBrowser } = require('../../tests/ui/harness.js');
const { watchPage } = require('../../tests/ui/page-watch.js');
const { launchUrl } = require('./launch-url.js');

const ROUNDS = Number(process.env.STATE_ORDER_ROUNDS || 10);
// After both have come: time for a late frame or answer to land.
const LATE_MS = 500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A command from a plain loopback client with the page's cookie; its answer.
function directClient(origin, cookie) {
  return (command, args) => new Promise((resolve, reject) => {
    const body = JSON.stringify({ command, args });
    const request = http.request(`${origin}/_pexlor/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Cookie: cookie, Origin: origin },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(JSON.parse(text).resolve));
    });
    request.on('error', reject);
    request.end(body);
  });
}

async function round(page, direct, own, i) {
  const value = Math.round((0.2 + (i % 20) * 0.03) * 100) / 100;
  const delay = own ? Math.random() * 100 : 5 + Math.random() * 145;
  const before = await page.evaluate(() => ({ ...window.__seen }));
  await page.evaluate(() => { window.__refresh = App.refreshState(); });
  await sleep(delay);
  if (own) await page.evaluate((v) => App.updateSettings({ magnifierPosX: v }), value);
  else await direct('settings_update', { partial: { magnifierPosX: value } });
  await page.waitForFunction((b) => window.__seen.answersRead === window.__seen.stateGets && window.__seen.frames > b.frames,
    before, { timeout: 120000 });
  await page.evaluate(() => window.__refresh);
  await sleep(LATE_MS);
  await page.waitForFunction(() => window.__seen.answersRead === window.__seen.stateGets, null, { timeout: 120000 });
  const shown = await page.evaluate(() => App.state.settings.magnifierPosX);
  // A partial that is no object stores nothing and answers the stored settings.
  const stored = (await direct('settings_update', { partial: null })).magnifierPosX;
  const after = await page.evaluate(() => window.__seen);
  return { delay, ended: shown === stored, shown, stored, stateGets: after.stateGets - before.stateGets };
}

// A second window of the same browser, its slider dragged at once for a
// second (a live step every 16 ms): what it shows once all has come, and the
// state_get calls it made.
async function openingDrag(context, origin, direct, i) {
  const page = await context.newPage();
  try {
    await page.goto(`${origin}/index.html`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.App && window.__seen.stateGets > 0);
    const last = await page.evaluate(async (round) => {
      let value = 0;
      for (let end = performance.now() + 1000, step = 0; performance.now() < end; step++) {
        value = Math.round((0.1 + ((round * 7 + step) % 80) / 100) * 100) / 100;
        App.pushLive({ magnifierPosX: value });
        await new Promise((resolve) => setTimeout(resolve, 16));
      }
      return value;
    }, i);
    await page.waitForFunction((v) => window.__seen.answersRead === window.__seen.stateGets &&
      App.state.profiles.length > 0 && App.state.settings.magnifierPosX === v, last, { timeout: 20000 }).catch(() => {});
    await sleep(LATE_MS);
    await page.waitForFunction(() => window.__seen.answersRead === window.__seen.stateGets, null, { timeout: 120000 });
    const shown = await page.evaluate(() => App.state.settings.magnifierPosX);
    const stored = (await direct('settings_update', { partial: null })).magnifierPosX;
    return { delay: 0, ended: shown === stored, shown, stored, stateGets: await page.evaluate(() => window.__seen.stateGets) };
  } finally {
    await page.close();
  }
}

function report(what, results) {
  const ended = results.filter((r) => r.ended).length;
  const calls = results.map((r) => r.stateGets);
  const stale = results.filter((r) => !r.ended).map((r) => `${r.delay.toFixed(0)} ms: ${r.shown} for ${r.stored}`);
  console.log(`${what}: ${ended} of ${results.length} rounds ended at the program's state; ` +
    `state_get calls per round ${Math.min(...calls)}–${Math.max(...calls)} (${calls.join(' ')})` +
    (stale.length > 0 ? `; shown older, change made into the refresh at ${stale.join(', ')}` : ''));
}

(async () => {
  const url = await launchUrl(process.env.PEXLOR_E2E_LAUNCH_FILE);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    await context.addInitScript(watchPage);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.App && App.state.profiles.length > 0, null, { timeout: 180000 });
    await page.waitForFunction(() => window.__seen.answersRead === window.__seen.stateGets, null, { timeout: 180000 });
    const start = await page.evaluate(() => ({ ...window.__seen }));
    const origin = new URL(page.url()).origin;
    const cookie = (await context.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
    const direct = directClient(origin, cookie);
    const timed = performance.now();
    await direct('state_get', {});
    console.log(`${await page.evaluate(() => App.state.profiles.length)} crosshairs; the page's opening made ` +
      `${start.stateGets} state_get; one from a plain client takes ${(performance.now() - timed).toFixed(0)} ms`);
    const own = [];
    const other = [];
    for (let i = 0; i < ROUNDS; i++) {
      own.push(await round(page, direct, true, 2 * i));
      other.push(await round(page, direct, false, 2 * i + 1));
    }
    report("the page's own change 0–100 ms into a refresh", own);
    report("another client's change 5–150 ms into a refresh", other);
    const opened = [];
    for (let i = 0; i < Math.ceil(ROUNDS / 2); i++) opened.push(await openingDrag(context, origin, direct, i));
    report('a window opened anew with a one-second drag from its start', opened);
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
