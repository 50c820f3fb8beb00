'use strict';
// Driven by run-e2e.sh: pexlor.exe runs under Wine and has written its launch
// URL through PEXLOR_BROWSER; Linux chromium opens it here as the user's
// browser would.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launchBrowser } = require('../ui/harness.js');
const { contentSecurityPolicy } = require('../ui/server.js');
const { startHostileClients } = require('./hostile-clients.js');
const { eventually } = require('./eventually.js');

const LAUNCH_FILE = process.env.PEXLOR_E2E_LAUNCH_FILE;
const STORE_FILE = process.env.PEXLOR_E2E_STORE;
const PEXLOR_PID = process.env.PEXLOR_E2E_PID;
const COUNTS_TOOL = process.env.PEXLOR_E2E_COUNTS;

function rawRequest(origin, { method = 'GET', path: urlPath, headers = {}, body }) {
  const url = new URL(origin);
  return new Promise((resolve, reject) => {
    const request = http.request({ host: url.hostname, port: url.port, method, path: urlPath, headers }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    request.on('error', reject);
    request.end(body);
  });
}

// The X screen as RGB rows (import writes a binary PPM).
function screenshot() {
  const ppm = execFileSync('import', ['-window', 'root', '-depth', '8', 'ppm:-'], { maxBuffer: 64 << 20 });
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  assert.equal(header[3], '255', 'eight bits a sample');
  return { width: Number(header[1]), height: Number(header[2]), pixels: ppm.subarray(header[0].length) };
}

function centreDifference(a, b, half = 48) {
  let changed = 0;
  const cx = a.width >> 1;
  const cy = a.height >> 1;
  for (let y = cy - half; y < cy + half; y++) {
    for (let x = cx - half; x < cx + half; x++) {
      const i = (y * a.width + x) * 3;
      if (a.pixels[i] !== b.pixels[i] || a.pixels[i + 1] !== b.pixels[i + 1] || a.pixels[i + 2] !== b.pixels[i + 2]) changed++;
    }
  }
  return changed;
}

function storedSettings() {
  try {
    return JSON.parse(fs.readFileSync(STORE_FILE, 'utf8')).settings;
  } catch {
    return null;
  }
}

// In the page before its API: each event stream can be dropped and opened
// again (window.__pexlorStreams), as a network break and the browser's
// reconnect would do, while the program runs on. A real stream is closed and
// a new one opened; the page's API sees the error and open events it would see.
function droppableStreams() {
  const Real = window.EventSource;
  class DroppableEventSource extends EventTarget {
    constructor(url, init) {
      super();
      this.names = new Set(['open', 'error', 'message']);
      this.open = () => {
        const real = new Real(url, init);
        this.real = real;
        for (const name of this.names) this.forward(real, name);
      };
      this.open();
      this.dropped = false;
      (window.__pexlorStreams ||= []).push(this);
    }
    forward(real, name) {
      real.addEventListener(name, (e) => {
        if (this.real !== real) return;
        this.dispatchEvent(e instanceof MessageEvent ? new MessageEvent(e.type, { data: e.data, lastEventId: e.lastEventId }) : new Event(e.type));
      });
    }
    addEventListener(name, handler, options) {
      if (!this.names.has(name)) {
        this.names.add(name);
        this.forward(this.real, name);
      }
      super.addEventListener(name, handler, options);
    }
    get readyState() { return this.dropped ? Real.CONNECTING : this.real.readyState; }
    close() { this.real.close(); }
    drop() {
      this.dropped = true;
      this.real.close();
      this.dispatchEvent(new Event('error'));
    }
    reconnect() {
      this.dropped = false;
      this.open();
    }
  }
  for (const key of ['CONNECTING', 'OPEN', 'CLOSED']) DroppableEventSource[key] = Real[key];
  window.EventSource = DroppableEventSource;
}

let browser;
let page;
let origin;
let cookie;
let launchUrl;

before(async () => {
  const lines = await eventually('the launch file', () => fs.existsSync(LAUNCH_FILE) && fs.readFileSync(LAUNCH_FILE, 'utf8'));
  const app = lines.split('\n').find((line) => line.startsWith('--app='));
  assert.ok(app, `no --app argument in:\n${lines}`);
  assert.ok(lines.includes('--window-size=1180,780'));
  launchUrl = app.slice('--app='.length);
  origin = new URL(launchUrl).origin;
  assert.match(origin, /^http:\/\/127\.0\.0\.1:\d+$/);

  browser = await launchBrowser();
  const context = await browser.newContext();
  await context.addInitScript(droppableStreams);
  const launcher = await context.newPage();
  // Chromium fails the navigation itself when /index.html is an empty 404.
  const response = await launcher.goto(launchUrl).catch(() => null);
  cookie = (await context.cookies()).find((c) => c.name === 'pexlor');
  assert.ok(cookie, 'the launch set the session cookie');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  if (!response || response.status() === 404) {
    // No settings page is embedded yet: load the page API on a document of our origin.
    await launcher.close();
    page = await context.newPage();
    await page.goto(`${origin}/_pexlor/page-api.js`);
    await page.addScriptTag({ url: '/_pexlor/page-api.js' });
  } else {
    page = launcher;
    assert.equal(response.status(), 200);
    assert.equal(response.headers()['content-security-policy'], contentSecurityPolicy());
  }
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  await page.waitForFunction(() => typeof window.__PEXLOR_HOST__ === 'object');
});

after(async () => {
  if (browser) await browser.close();
});

test('state_get answers the whole state', async () => {
  const timed = () => page.evaluate(async () => {
    const start = performance.now();
    const answer = await window.__PEXLOR_HOST__.invoke('state_get');
    return { answer, ms: performance.now() - start };
  });
  const first = await timed();
  const second = await timed();
  console.log(`state_get under Wine: first ${first.ms.toFixed(0)} ms, then ${second.ms.toFixed(0)} ms`);
  const state = second.answer;
  assert.equal(typeof state.settings, 'object');
  assert.ok(Array.isArray(state.profiles) && state.profiles.length > 0, 'the built-in crosshairs are there');
  assert.equal(state.settings.overlayVisible, false);
  assert.equal(await page.title(), 'Pexlor v1.1.7');
});

// A slider step as the page sends it: one drawn-only key, a new value each
// call. Each lands in the next state:changed frame and the last in the store
// file; timed from the page, the command and the frame it causes.
test('a slider step from the page reaches the next state and the store', async (t) => {
  const VALUES = [0.5, 0.75];
  const result = await page.evaluate(async (values) => {
    const host = window.__PEXLOR_HOST__;
    const original = (await host.invoke('state_get')).settings.opacity;
    let frame = null;
    const unlisten = await host.listen('state:changed', (e) => { if (frame) frame(e.payload.settings.opacity); });
    const times = [];
    const shown = [];
    try {
      for (let i = 0; i < 21; i++) {
        const opacity = values[i % 2];
        const next = new Promise((resolve, reject) => {
          frame = resolve;
          setTimeout(() => reject(new Error(`no state:changed after opacity ${opacity}`)), 10000);
        });
        const start = performance.now();
        await host.invoke('settings_update', { partial: { opacity } });
        shown.push(await next);
        times.push(performance.now() - start);
      }
    } finally {
      frame = null;
      unlisten();
    }
    return { original, shown, times: times.sort((x, y) => x - y) };
  }, VALUES);
  assert.deepEqual(result.shown, Array.from({ length: 21 }, (_, i) => VALUES[i % 2]), 'each frame carries its step');
  await eventually('the last step in the store file', () => storedSettings()?.opacity === VALUES[0]);
  t.diagnostic(`a slider step under Wine, command to its state:changed: median ${result.times[10].toFixed(1)} ms, slowest ${result.times[20].toFixed(1)} ms`);

  // Back as it was, for the screen tests after this one.
  await page.evaluate((opacity) => window.__PEXLOR_HOST__.invoke('settings_update', { partial: { opacity } }), result.original);
  await eventually('the opacity back in the store file', () => storedSettings()?.opacity === result.original);
});

// Another program on the machine, without the cookie: connections that drip a
// byte every 2 s and request lines that never end. The page keeps working.
test('the page keeps answering while other programs hold connections', async () => {
  const clients = startHostileClients(new URL(origin).port, { dripping: 200, endless: 20 });
  try {
    const times = [];
    for (let i = 0; i < 40; i++) {
      times.push(await page.evaluate(async () => {
        const start = performance.now();
        const state = await window.__PEXLOR_HOST__.invoke('state_get');
        if (typeof state.settings !== 'object') throw new Error('no state');
        return performance.now() - start;
      }));
    }
    times.sort((a, b) => a - b);
    console.log(`state_get during the attack under Wine: median ${times[20].toFixed(0)} ms, p95 ${times[38].toFixed(0)} ms`);
  } finally {
    clients.stop();
  }
});

// pexlor.exe's resident memory in KiB, as Linux counts it for the Wine process.
function residentKiB() {
  return Number(fs.readFileSync(`/proc/${PEXLOR_PID}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)[1]);
}

const HEAD_BYTES_MAX = 16 << 10;
// Field lines of "X:" and nothing else, ending two bytes into the next one:
// no read of the host's is left with more than two bytes it cannot parse.
const ENDLESS_FIELDS = '\r\nX:'.repeat(256);

// A head that never ends, from a program without the cookie: the request
// line, Host, then field lines, a piece every millisecond (or, trickling,
// four bytes every 100 ms) until the host answers or hangs up, for at most
// 8 s and 1 MiB. Past the size limit it waits 2 s for the answer before it
// sends more.
function endlessHead(port, { trickle = false } = {}) {
  return new Promise((resolve) => {
    const started = Date.now();
    const socket = net.connect(Number(port), '127.0.0.1');
    socket.setNoDelay(true);
    let sent = 0;
    let answer = '';
    let timer = null;
    let done = false;
    let connected = false;
    const finish = (refused) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      socket.destroy();
      resolve({ refused, sent, status: Number(answer.slice(9, 12)) || 0, openMs: Date.now() - started });
    };
    const write = (bytes) => {
      socket.write(bytes);
      sent += bytes.length;
    };
    let owed = false;
    const next = () => {
      if (done) return;
      if (Date.now() - started > 8000 || sent >= 1 << 20) return finish(false);
      if (trickle) {
        write('\r\nX:');
        timer = setTimeout(next, 100);
      } else if (sent > HEAD_BYTES_MAX && !owed) {
        owed = true;
        timer = setTimeout(next, 2000);
      } else {
        write(ENDLESS_FIELDS);
        timer = setTimeout(next, 1);
      }
    };
    socket.on('data', (bytes) => { answer += bytes.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => finish(connected));
    socket.on('connect', () => {
      connected = true;
      write(`GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX:`);
      next();
    });
  });
}

test('a head without end is refused at its limit, a trickling one at its deadline, and the memory stays', async () => {
  const port = new URL(origin).port;
  const before = residentKiB();
  const endless = Array.from({ length: 8 }, () => endlessHead(port));
  const trickling = Array.from({ length: 2 }, () => endlessHead(port, { trickle: true }));
  const results = await Promise.all([...endless, ...trickling]);
  const after = residentKiB();
  console.log(`pexlor.exe resident during the attack under Wine: ${before} KiB before, ${after} KiB after`);
  for (const result of results.slice(0, endless.length)) {
    assert.ok(result.refused, `still open after ${result.sent} bytes of head`);
    assert.ok(result.sent <= HEAD_BYTES_MAX + ENDLESS_FIELDS.length, `refused only after ${result.sent} bytes`);
    if (result.status !== 0) assert.equal(result.status, 431);
  }
  for (const result of results.slice(endless.length)) {
    assert.ok(result.refused, `a trickling head still open after ${result.openMs} ms`);
    assert.equal(result.status, 0, 'closed without an answer');
    assert.ok(result.openMs >= 4500 && result.openMs < 7000, `closed after ${result.openMs} ms, not at 5 s`);
  }
  assert.ok(after - before < 16 << 10, `pexlor.exe grew from ${before} KiB to ${after} KiB`);
});

test('a launch URL opens one window: used again it is refused', async () => {
  const status = await new Promise((resolve, reject) => {
    http.get(launchUrl, (response) => { response.resume(); resolve(response.statusCode); }).on('error', reject);
  });
  assert.equal(status, 403);
});

// The settings page itself: the user switches the crosshair on and drags
// the thickness up; the store keeps both and the overlay draws it thicker.
test('the Crosshair page switches the crosshair on and draws it thicker', async (t) => {
  const wide = 150;
  const off = screenshot();
  await page.waitForFunction(() => window.App && window.App.state.profiles.length > 0);
  await page.click('.rail-button[data-view="crosshair"]');
  await page.click('#overlay-switch-row');
  await page.waitForSelector('#master-switch.on');
  const thin = await eventually('the crosshair on the X screen', () => {
    const difference = centreDifference(off, screenshot(), wide);
    return difference > 20 && difference;
  });

  // A drag from the left end to past the right one: 0 up to 12.
  const track = await page.$eval('#thickness', (n) => {
    const r = n.getBoundingClientRect();
    return { x: r.x, y: r.y + r.height / 2, width: r.width };
  });
  await page.mouse.move(track.x + 2, track.y);
  await page.mouse.down();
  for (let step = 1; step <= 12; step++) await page.mouse.move(track.x + (track.width + 20) * step / 12, track.y, { steps: 2 });
  await page.mouse.up();
  assert.equal(await page.$eval('#thickness-value', (n) => n.textContent), '12');
  await eventually('the store file to hold both', () => {
    const settings = storedSettings();
    return settings && settings.overlayVisible === true && settings.thickness === 12;
  });
  const thick = await eventually('a thicker crosshair', () => {
    const difference = centreDifference(off, screenshot(), wide);
    return difference > thin * 1.5 && difference;
  });
  assert.ok(thick > thin * 1.5, `${thin} pixels at thickness 0, ${thick} at thickness 12`);
  t.diagnostic(`changed pixels at the centre: ${thin} at thickness 0, ${thick} at thickness 12`);

  // Off again, as the next test starts from a clear screen.
  await page.click('#overlay-switch-row');
  await page.waitForSelector('#master-switch:not(.on)');
  await eventually('the screen clear again', () => centreDifference(off, screenshot(), wide) === 0);
});

test('showing the crosshair brings the event, the store and the screen along', async () => {
  const before = screenshot();
  const event = await page.evaluate(async () => {
    const host = window.__PEXLOR_HOST__;
    const seen = new Promise((resolve) => {
      host.listen('state:changed', (e) => { if (e.payload.settings.overlayVisible) resolve(e); });
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const answer = await host.invoke('overlay_set_visible', { visible: true });
    return { answer, event: await seen };
  });
  assert.equal(event.answer, true);
  assert.equal(event.event.event, 'state:changed');
  assert.equal(event.event.payload.settings.overlayVisible, true);

  await eventually('the store file to say overlayVisible', () => storedSettings()?.overlayVisible === true);
  const changed = await eventually('the crosshair on the X screen', () => {
    const difference = centreDifference(before, screenshot());
    return difference > 20 && difference;
  });
  assert.ok(changed > 20, `${changed} pixels changed at the centre`);
});

// Pixels of the 96 × 96 centre of a screenshot in one colour, and the others.
function centreColours(shot, [r, g, b], half = 48) {
  const count = { same: 0, other: 0 };
  const cx = shot.width >> 1;
  const cy = shot.height >> 1;
  for (let y = cy - half; y < cy + half; y++) {
    for (let x = cx - half; x < cx + half; x++) {
      const i = (y * shot.width + x) * 3;
      const same = Math.abs(shot.pixels[i] - r) + Math.abs(shot.pixels[i + 1] - g) + Math.abs(shot.pixels[i + 2] - b) < 12;
      count[same ? 'same' : 'other']++;
    }
  }
  return count;
}

// A window that raises itself over the screen (as the settings window does for
// its clipboard prompt) must not bury the crosshair: overlays are topmost.
test('the crosshair stays above a browser window raised over it', async (t) => {
  assert.equal(storedSettings()?.overlayVisible, true, 'the crosshair is shown');
  const cover = await launchBrowser({ headless: false, args: ['--window-position=0,0', '--window-size=1280,800'] });
  t.after(() => cover.close());
  const sheet = await (await cover.newContext({ viewport: null })).newPage();
  const colour = [51, 102, 153];
  await sheet.setContent(`<title>e2e cover</title><body style="margin:0;height:100vh;background:rgb(${colour})"></body>`);
  const [id] = await eventually('the cover window on the X screen', () => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'e2e cover'], { encoding: 'utf8' }).split('\n').filter(Boolean);
    } catch {
      return null;
    }
  });
  execFileSync('xdotool', ['windowraise', id]);
  // The page lies behind the centre, and the crosshair's pixels over it.
  const seen = await eventually('the crosshair above the raised page', () => {
    const count = centreColours(screenshot(), colour);
    return count.same > 1000 && count.other > 20 && count;
  }, 5000);
  t.diagnostic(`centre after the raise: ${seen.same} page pixels, ${seen.other} crosshair pixels`);
});

// The Radar page on the program's own state: the status it holds is the program's.
test('the Radar page shows the program\'s audio status and Equalizer APO state', async (t) => {
  await page.click('.rail-button[data-view="audio"]');
  // The page's arrival starts capture, whose status moves on; the page polls it every second.
  // Status and note are read in one turn of the page: a poll between two reads moves the status on.
  const seen = [];
  const { program, note } = await eventually('the page showing the program\'s status in its note', () => page.evaluate(async () => {
    const status = (await window.__PEXLOR_HOST__.invoke('state_get')).audioStatus;
    const n = document.getElementById('audio-note');
    return { status, page: App.state.audioStatus, note: n.hidden ? null : n.textContent };
  }).then(({ status, page: held, note }) => {
    seen.push({ status, note });
    const expected = status.error ? status.error : status.running ? 'Listening for audio…' : 'Waiting for live audio capture…';
    const holds = JSON.stringify(held) === JSON.stringify(status);
    return holds && (note === expected || (note === null && status.running)) && { program: status, note };
  })).catch((error) => { throw new Error(`${error.message}; last seen ${JSON.stringify(seen.at(-1))}`); });
  assert.equal(typeof program.running, 'boolean');
  t.diagnostic(`AudioStatus under Wine: ${JSON.stringify(program)}; note: ${JSON.stringify(note)}`);

  await page.click('#audio-mode-advanced');
  await page.waitForSelector('#view-audio.audio-advanced');
  if (!program.apo || program.apo.installed !== true) {
    assert.match(await page.$eval('#audio-apo-status', (n) => n.textContent), /^Install Equalizer APO, then open its Configurator/);
    const cards = await page.$$eval('#audio-profiles [data-profile]', (list) => list.map((n) => n.disabled));
    assert.deepEqual(cards, [true, true, true, true, true]);
  }
  const devices = await eventually('the device panel to leave its start text', async () => {
    const words = await page.$eval('#audio-devices', (n) => n.textContent);
    return words !== 'Loading playback devices…' && words;
  });
  t.diagnostic(`device panel: ${devices}`);
  await page.click('#audio-mode-standard');
});

test('the Radar page\'s size and switch reach the store', async () => {
  await page.evaluate(() => {
    const input = document.getElementById('audio-size');
    input.value = '300';
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.click('#audio-overlay-enabled');
  await eventually('the store\'s audio section', () => {
    const audio = storedSettings()?.audio;
    return audio && audio.overlaySize === 300 && audio.overlayEnabled === true;
  });
  await page.click('#audio-overlay-enabled');
  await eventually('the radar off again', () => storedSettings()?.audio?.overlayEnabled === false);
});

// Equalizer APO as run-e2e.sh fakes it in the prefix: its registry key names
// a folder with the DSP library and a config folder holding the user's config.txt.
const APO_CONFIG = process.env.PEXLOR_E2E_APO_CONFIG;

test('the equalizer reaches Equalizer APO\'s config folder and the device list answers', async (t) => {
  const call = (command, args = {}) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  const listed = await call('audio_list_devices');
  assert.ok(Array.isArray(listed.devices), JSON.stringify(listed));
  t.diagnostic(`audio_list_devices under Wine: ${JSON.stringify(listed)}`);
  if (!APO_CONFIG) {
    assert.deepEqual(await call('audio_set_enabled', { enabled: true }), { error: 'Equalizer APO is not installed.' });
    return;
  }
  const configTxt = path.join(APO_CONFIG, 'config.txt');
  const before = fs.readFileSync(configTxt, 'latin1');
  assert.deepEqual(await call('audio_set_enabled', { enabled: true }), { success: true });
  assert.deepEqual(await call('audio_apply_profile', { id: 'combat' }), { success: true });
  assert.deepEqual(await call('audio_set_effect', { effect: 'limiter', enabled: true, value: -40 }), { success: true });
  assert.equal(fs.readFileSync(configTxt, 'latin1'),
    `${before}\n# >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio\n`, 'the user\'s CR LF text stays, the block follows');
  const own = fs.readFileSync(path.join(APO_CONFIG, 'pexlor.txt'), 'utf8');
  assert.match(own, /^# Pexlor Audio - generated configuration\n# Pexlor Audio - Combat Clarity\n/);
  assert.match(own, /\n# Threshold: -24dB \| Smooth knee prevents harsh artifacts\n/);
  await eventually('the store\'s equalizer keys', () => {
    const audio = storedSettings()?.audio;
    return audio && audio.enabled === true && audio.profile === 'combat' && audio.limiterDb === -24;
  });
  // The page shows what the program detected.
  await page.click('.rail-button[data-view="audio"]');
  await page.click('#audio-mode-advanced');
  await page.waitForFunction(() => App.state.audioStatus?.apo?.installed === true);
  await page.waitForFunction(() => /Config writes are scoped to the Pexlor include block/.test(document.getElementById('audio-apo-status').textContent));
  await page.click('#audio-mode-standard');
  // Unsafe targets are not opened: the config folder is real, the configurator is outside Program Files.
  assert.deepEqual(await call('audio_open_configurator'), {
    error: 'The Equalizer APO Configurator in C:\\PexlorApoTest\\EqualizerAPO is not in a protected folder, so it was not started.',
  });
  // The block stays in force until Quit, whose clean-up run-e2e.sh checks.
});

// The threads and handles of pexlor.exe, read until two readings a moment
// apart agree.
async function settledCounts() {
  let last = '';
  for (let reading = 0; reading < 40; reading += 1) {
    const text = execFileSync('wine', [COUNTS_TOOL, 'pexlor.exe'], { encoding: 'utf8' }).trim();
    assert.match(text, /^threads \d+ handles \d+$/);
    if (text === last) return text;
    last = text;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  throw new Error(`the counts did not settle: ${last}`);
}

test('the magnifier lists another program\'s window and, switched on over it, says why it cannot capture, each time alike', async (t) => {
  const listed = await eventually('the helper window in the source list', async () => {
    const sources = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('magnifier_list_sources'));
    return sources.some((s) => s.name === 'Pexlor capture helper') && sources;
  });
  assert.deepEqual(listed.find((s) => s.name === 'Pexlor capture helper'),
    { id: 'Pexlor capture helper', kind: 'window', name: 'Pexlor capture helper' });
  for (const hidden of ['Pexlor helper tool', 'Pexlor helper minimised', '']) {
    assert.ok(!listed.some((s) => s.name === hidden), `"${hidden}" is not a source`);
  }

  await page.evaluate(() => {
    window.notices = [];
    return window.__PEXLOR_HOST__.listen('notice', (e) => window.notices.push(e.payload.message));
  });
  // The magnifier hotkey (Alt+Z) with the helper focused: automatic mode picks it.
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Pexlor capture helper$'], { encoding: 'utf8' })
    .trim().split('\n')[0];
  // Under Wine there is no Windows.Graphics.Capture: its activation fails and
  // the lens switches itself off. When Wine has not yet made the helper the
  // foreground window the lens first says so and then picks it up itself.
  const unsupported = 'This version of Windows does not support window capture.';
  const hint = 'Focus the window you want to magnify \u2014 the lens will pick it up.';
  const tryTheLens = async () => {
    await page.evaluate(() => { window.notices = []; });
    execFileSync('xdotool', ['windowfocus', '--sync', id]);
    // Wine takes the X focus in its own time and drops keys until then: the
    // key is pressed again while no notice has come.
    for (let attempt = 0; attempt < 5; attempt += 1) {
      execFileSync('xdotool', ['key', 'alt+z']);
      const heard = await eventually('a notice', () => page.evaluate(() => window.notices.length > 0), 3000)
        .catch(() => false);
      if (heard) break;
    }
    const notices = await eventually('the capture notice', async () => {
      const seen = await page.evaluate(() => window.notices);
      return seen.includes(unsupported) && seen;
    });
    assert.ok([[unsupported], [hint, unsupported]].some((want) => JSON.stringify(want) === JSON.stringify(notices)),
      JSON.stringify(notices));
    await eventually('the lens off again', async () => !(await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'))).magnifierActive);
  };
  // The first try loads what capture needs once; the later ones leave nothing
  // behind. The rest of the program opens and closes a handle of its own now
  // and then (audio capture retries), so a leak shows as growth with the
  // number of tries: less than one handle a try is no leak of the lens's.
  const counted = (text) => text.match(/^threads (\d+) handles (\d+)$/).slice(1).map(Number);
  await tryTheLens();
  const before = await settledCounts();
  const laterTries = 5;
  for (let attempt = 0; attempt < laterTries; attempt += 1) await tryTheLens();
  const after = await settledCounts();
  t.diagnostic(`pexlor.exe after the first try: ${before}; after ${laterTries} more: ${after}`);
  const [threadsBefore, handlesBefore] = counted(before);
  const [threadsAfter, handlesAfter] = counted(after);
  assert.equal(threadsAfter, threadsBefore, 'threads');
  assert.ok(handlesAfter - handlesBefore < laterTries, `handles ${handlesBefore} -> ${handlesAfter}`);
});

test('a wrong command is refused with its reason', async () => {
  const refusal = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('overlay_set_visible', { visible: 'yes' })
    .then(() => 'resolved', (reason) => reason));
  assert.match(String(refusal), /visible/);
});

// run-e2e.sh points the updater at a closed loopback port, so every check fails
// there and no run of the program reaches the update server.
test('the help link opens in the browser and the update commands answer at once', async () => {
  const result = await page.evaluate(async () => {
    const host = window.__PEXLOR_HOST__;
    const events = [];
    for (const name of ['update:available', 'update:status', 'update:progress']) {
      await host.listen(name, (e) => events.push(e));
    }
    const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const guide = await host.invoke('help_open_guide');
    const check = await host.invoke('update_check');
    await wait(1500);
    const afterCheck = events.length;
    const install = await host.invoke('update_download_and_install');
    for (const start = Date.now(); events.length === afterCheck && Date.now() - start < 15000;) await wait(100);
    await wait(1000);
    return { guide, check, afterCheck, install, events };
  });
  assert.equal(result.guide, null);
  await eventually('the guide page handed to the browser',
    () => fs.readFileSync(LAUNCH_FILE, 'utf8').trim() === 'https://pexlor.app/guide');
  assert.equal(result.check, null);
  assert.equal(result.afterCheck, 0, 'a failed check-only run says nothing');
  assert.equal(result.install, null);
  assert.equal(result.events.length, 1, JSON.stringify(result.events));
  assert.equal(result.events[0].event, 'update:status');
  assert.equal(result.events[0].payload.status, 'error');
  assert.match(result.events[0].payload.message, /^update check failed: /);
  const log = fs.readFileSync(path.join(path.dirname(LAUNCH_FILE), 'pexlor.log'), 'utf8');
  assert.ok((log.match(/update check failed: /g) || []).length >= 2, 'the silent start-up run and the check logged');
});

test('the host refuses requests that are not its page', async () => {
  const session = `pexlor=${cookie.value}`;
  const port = new URL(origin).port;
  const command = JSON.stringify({ command: 'state_get', args: {} });
  const cases = [
    ['no cookie', { path: '/_pexlor/page-api.js' }],
    ['a foreign Host', { path: '/_pexlor/page-api.js', headers: { Cookie: session, Host: `localhost:${port}` } }],
    ['a foreign Origin', {
      method: 'POST', path: '/_pexlor/invoke', body: command,
      headers: { Cookie: session, Origin: 'http://evil.example', 'Content-Type': 'application/json' },
    }],
    ['no Origin on a command', {
      method: 'POST', path: '/_pexlor/invoke', body: command,
      headers: { Cookie: session, 'Content-Type': 'application/json' },
    }],
  ];
  for (const [name, request] of cases) assert.equal(await rawRequest(origin, request), 403, name);
  assert.equal(await rawRequest(origin, {
    method: 'POST', path: '/_pexlor/invoke', body: command,
    headers: { Cookie: session, Origin: origin, 'Content-Type': 'text/plain' },
  }), 415);
});

// The raw answer to `bytes`, read until pexlor.exe hangs up.
function rawExchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => socket.end(bytes));
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    socket.on('error', reject);
    socket.on('close', () => resolve(answer));
  });
}

test('a request with any Transfer-Encoding is answered 400 once and closed', async () => {
  const port = new URL(origin).port;
  const session = `Cookie: pexlor=${cookie.value}\r\n`;
  const second = `GET /_pexlor/page-api.js HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${session}\r\n`;
  const shown = async () => (await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'))).settings.overlayVisible;
  const before = await shown();
  const command = JSON.stringify({ command: 'overlay_set_visible', args: { visible: !before } });
  for (const coding of ['gzip', 'identity', 'chunked, gzip', 'chunked']) {
    const te = `Transfer-Encoding: ${coding}\r\n`;
    const requests = [
      ['a GET whose body is a second request', `GET /_pexlor/page-api.js HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${session}${te}\r\n${second}`],
      ['a command with a length too', `POST /_pexlor/invoke HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${session}Origin: ${origin}\r\n`
        + `Content-Type: application/json\r\n${te}Content-Length: ${command.length}\r\n\r\n${command}`],
    ];
    for (const [name, bytes] of requests) {
      const answer = await rawExchange(port, bytes);
      assert.equal(answer.slice(0, 12), 'HTTP/1.1 400', `${name}, ${coding}`);
      assert.equal(answer.indexOf('HTTP/1.1 ', 1), -1, `${name}, ${coding}: answered once`);
    }
  }
  assert.equal(await shown(), before, 'the refused command did not run');
});

function storedLibrary() {
  try {
    const store = JSON.parse(fs.readFileSync(STORE_FILE, 'utf8'));
    return { profiles: store.profiles || [], active: store.settings && store.settings.activeProfileId };
  } catch {
    return null;
  }
}

test('the Library page shows the stored library in its order', async () => {
  await page.click('.rail-button[data-view="library"]');
  const state = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
  await page.waitForFunction((n) => document.querySelectorAll('#library-grid .library-card').length === n, state.profiles.length);
  const cards = await page.$$eval('#library-grid .library-card', (n) => n.map((c) => [c.dataset.profileId,
    c.querySelector('.card-name').textContent, c.classList.contains('active')]));
  assert.deepEqual(cards, state.profiles.map((p) => [p.id, p.name, p.id === state.activeProfileId]));
});

test('a drawing saved on the Draw page joins the store, active, and shows at the centre', async (t) => {
  const before = screenshot();
  await page.click('.rail-button[data-view="library"]');
  await page.click('#library-new');
  const box = await page.$eval('#draw-canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.x, y: r.y, cell: r.width / 64 }; });
  const at = (x, y) => [box.x + (x + 0.5) * box.cell, box.y + (y + 0.5) * box.cell];
  await page.mouse.move(...at(20, 32));
  await page.mouse.down();
  await page.mouse.move(...at(44, 32), { steps: 24 });
  await page.mouse.up();
  await page.fill('#draw-name', 'E2E stroke');
  const drawn = await page.evaluate(() => Raster.rasterToBase64(Draw.getRaster()));
  await page.click('#draw-save');
  const stored = await eventually('the drawing in the store file', () => {
    const library = storedLibrary();
    const p = library && library.profiles.find((q) => q.name === 'E2E stroke');
    return p && library.active === p.id && p;
  });
  assert.deepEqual([stored.width, stored.height, stored.pixels], [64, 64, drawn]);

  await page.click('.rail-button[data-view="crosshair"]');
  if (!(await page.$('#master-switch.on'))) await page.click('#overlay-switch-row');
  await page.waitForSelector('#master-switch.on');
  const changed = await eventually('the drawing at the centre of the X screen', () => {
    const difference = centreDifference(before, screenshot());
    return difference > 20 && difference;
  });
  t.diagnostic(`changed pixels at the centre: ${changed}`);
});

test('a crosshair shared from its card and pasted back is a second profile with its pixels', async () => {
  await page.click('.rail-button[data-view="library"]');
  const original = storedLibrary().profiles.find((p) => p.name === 'E2E stroke');
  const card = `.library-card[data-profile-id="${original.id}"]`;
  await page.hover(card);
  await page.click(`${card} [data-action="share"]`);
  // The dialog opens once the program has answered with the code.
  const field = await page.waitForSelector('.share-dialog .code-field');
  const code = await field.inputValue();
  await page.click('.share-dialog .btn.primary');
  await page.click('#library-paste');
  await page.fill('.paste-dialog .code-field', code);
  await page.click('.paste-dialog .btn.primary');
  await page.waitForSelector('.paste-dialog', { state: 'detached' });
  const copies = await eventually('the pasted copy in the store file', () => {
    const list = storedLibrary().profiles.filter((p) => p.name === 'E2E stroke');
    return list.length === 2 && list;
  });
  assert.notEqual(copies[1].id, copies[0].id);
  assert.deepEqual([copies[1].width, copies[1].height, copies[1].pixels], [original.width, original.height, original.pixels]);
});

// Share and Delete show only while their card is hovered or focused; the
// focus goes back to them after their dialog, and to the next card once the
// focused one is deleted.
test('by keyboard the focus comes back to a card\'s Share after its dialog, and after a delete to the next card', async () => {
  await page.click('.rail-button[data-view="library"]');
  await page.mouse.move(2, 2);
  const focused = () => page.evaluate(() => {
    const node = document.activeElement;
    const owner = node.closest('.library-card');
    return owner ? [owner.dataset.profileId, node === owner ? 'card' : node.dataset.action] : node.tagName;
  });
  const [first, copy] = storedLibrary().profiles.filter((p) => p.name === 'E2E stroke');
  const ids = await page.$$eval('#library-grid .library-card', (n) => n.map((c) => c.dataset.profileId));
  const heir = ids[ids.indexOf(copy.id) + 1] ?? ids[ids.indexOf(copy.id) - 1];
  const tabTo = async (id, action) => {
    await page.focus(`.library-card[data-profile-id="${id}"]`);
    for (let i = 0; i < 6 && (await focused())[1] !== action; i++) await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), [id, action]);
  };

  // The dialog copies its code at once; with the clipboard allowed that ends in a toast.
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  await page.evaluate(() => document.querySelector('.toast').classList.remove('show'));
  await tabTo(first.id, 'share');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.share-dialog .code-field');
  await page.waitForSelector('.toast.show');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.dialog-overlay', { state: 'detached' });
  assert.deepEqual(await focused(), [first.id, 'share'], 'back on Share');
  await page.keyboard.press('Tab');
  assert.deepEqual(await focused(), [first.id, 'edit'], 'Tab goes on from Share');

  await tabTo(copy.id, 'delete');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dialog .btn.danger');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await eventually('the copy gone from the store file', () => !storedLibrary().profiles.some((p) => p.id === copy.id));
  await page.waitForSelector(`.library-card[data-profile-id="${copy.id}"]`, { state: 'detached' });
  assert.deepEqual(await focused(), [heir, 'card'], 'the next card has the focus');
});

function storedStore() {
  try {
    return JSON.parse(fs.readFileSync(STORE_FILE, 'utf8'));
  } catch {
    return null;
  }
}

// Whether the host serves a command: one it does not is refused by name.
async function served(command, args) {
  const reason = await page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a).then(() => null,
    (r) => String(r)), [command, args]);
  return reason === null || !/not found/.test(reason);
}

test('the Cursor page shows the presets the program renders and switches the pointer preset on', async (t) => {
  await page.click('.rail-button[data-view="cursor"]');
  assert.deepEqual(await page.evaluate(async () => [typeof window.Cursor?.refresh, (await fetch('/binds.js')).ok]),
    ['function', true], 'both page scripts are served');
  assert.ok(await served('cursor_metrics', {}), 'the cursor commands are served');
  await page.waitForFunction(() => document.querySelectorAll('.cursor-preset').length === 4);
  assert.deepEqual(await page.$$eval('.cursor-preset', (n) => n.map((b) => b.textContent)), ['Dot', 'Ring', 'Crosshair', 'Pointer']);
  await page.click('.cursor-preset[data-preset="pointer"]');
  if ((await page.$eval('#cursor-switch-row', (n) => n.getAttribute('aria-checked'))) !== 'true') await page.click('#cursor-switch-row');
  const outcome = await eventually('the pointer in the store or its error on the page', async () => {
    const cursor = storedSettings()?.cursor;
    if (cursor && cursor.preset === 'pointer' && cursor.enabled === true) return { cursor };
    const error = await page.$eval('#cursor-error', (n) => (n.hidden ? '' : n.textContent));
    return error && { error };
  });
  if (outcome.cursor) {
    assert.deepEqual([outcome.cursor.source, outcome.cursor.hotspotX, outcome.cursor.hotspotY], ['preset', 0.125, 0.0625]);
  } else {
    const state = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'));
    assert.equal(outcome.error, state.cursorError);
    t.diagnostic(`the pointer was refused: ${outcome.error}`);
  }
});

test('"Edit a copy" adds the preset to the store and opens it in the Draw page', async (t) => {
  assert.ok(await served('cursor_metrics', {}), 'the cursor commands are served');
  await page.click('.rail-button[data-view="cursor"]');
  await page.click('.cursor-preset[data-preset="pointer"]');
  await page.click('#cursor-copy');
  const copy = await eventually('"Cursor - Pointer" in the store file', () =>
    (storedStore()?.profiles || []).find((p) => p.name === 'Cursor - Pointer'));
  await page.waitForFunction(() => document.getElementById('view-draw').classList.contains('active'));
  assert.equal(await page.$eval('#draw-name', (n) => n.value), 'Cursor - Pointer');
  assert.equal(storedSettings().cursor.profileId, copy.id);
});

test('the cursor import opens its native dialog, and cancelling it answers null and changes nothing', async () => {
  const before = fs.readFileSync(STORE_FILE, 'utf8');
  const answer = page.evaluate(() => window.__PEXLOR_HOST__.invoke('cursor_import_image', {}));
  const [dialog] = await eventually('the "Import a cursor image" dialog', () => {
    const found = windowsTitled('Import a cursor image');
    return found.length > 0 && found;
  });
  execFileSync('timeout', ['10', 'xdotool', 'windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['key', 'Escape']);
  assert.equal(await answer, null);
  assert.equal(fs.readFileSync(STORE_FILE, 'utf8'), before);
  await eventually('the dialog to close', () => windowsTitled('Import a cursor image').length === 0);
});

test('a text bind, its recorded hotkey and the text size reach the store file', async (t) => {
  assert.ok(await served('bind_preview', { id: 'none' }), 'the bind commands are served');
  await page.click('.rail-button[data-view="binds"]');
  await page.click('#binds-add-text');
  await page.fill('.dialog-input', 'EZ');
  await page.click('.dialog .btn.primary');
  const made = await eventually('the bind in the store file', () => (storedStore()?.binds || []).find((b) => b.name === 'EZ'));
  const card = `.bind-card[data-bind-id="${made.id}"]`;
  await page.waitForSelector(`${card}.active`);
  await page.click(`${card} .bind-hotkey`);
  await page.keyboard.press('Control+b');
  await page.evaluate(() => {
    const input = document.getElementById('binds-text-size');
    input.value = '40';
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await eventually('the hotkey and the text size in the store file', () => {
    const store = storedStore();
    const b = store && (store.binds || []).find((x) => x.id === made.id);
    return b && b.hotkey === 'Ctrl+B' && store.settings.bindTextSize === 40;
  });
});

// "Set hotkey" and then Rename: the keys typed into the prompt are the
// prompt's, Ctrl+K among them, and the bind keeps its hotkey.
test('a Rename prompt opened while a bind\'s hotkey records ends the recording', async () => {
  await page.click('.rail-button[data-view="binds"]');
  const made = (storedStore()?.binds || []).find((b) => b.name === 'EZ');
  assert.equal(made.hotkey, 'Ctrl+B');
  const card = `.bind-card[data-bind-id="${made.id}"]`;
  await page.click(`${card} .bind-hotkey`);
  assert.equal(await page.textContent(`${card} .bind-hotkey`), 'Press keys…');
  await page.click(`${card} .bind-rename`);
  await page.waitForSelector('.dialog-input');
  assert.equal(await page.textContent(`${card} .bind-hotkey`), 'Ctrl+B', 'the recording ended');
  await page.keyboard.press('End');
  await page.keyboard.press('Control+KeyK');
  await page.keyboard.type('2');
  assert.equal(await page.$eval('.dialog-input', (n) => n.value), 'EZ2');
  await page.keyboard.press('Enter');
  const renamed = await eventually('the new name in the store file', () =>
    (storedStore()?.binds || []).find((b) => b.id === made.id && b.name === 'EZ2'));
  assert.equal(renamed.hotkey, 'Ctrl+B', 'Ctrl+K in the prompt recorded nothing');
  await page.click(`${card} .bind-rename`);
  await page.fill('.dialog-input', 'EZ');
  await page.keyboard.press('Enter');
  await eventually('the name back in the store file', () => (storedStore()?.binds || []).some((b) => b.id === made.id && b.name === 'EZ'));
});

// The run's prefix has text fonts under their Windows names: a triggered
// text bind puts its letters on the screen.
test('a triggered text bind draws its letters at the centre of the X screen', async (t) => {
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  const bind = { id: 'e2e-words', name: 'Words', kind: 'text', hotkey: '', text: 'HHHH', color: '#ffffff', textSize: 72 };
  assert.equal((await invoke('bind_save', { bind })).id, 'e2e-words');
  await eventually('the bind in the store file', () => (storedStore()?.binds || []).some((b) => b.id === 'e2e-words'));
  const before = screenshot();
  assert.equal(await invoke('bind_trigger', { id: 'e2e-words' }), null);
  const lit = await eventually('the letters at the centre', () => {
    const difference = centreDifference(before, screenshot(), 120);
    return difference > 400 && difference;
  }, 3000);
  t.diagnostic(`${lit} pixels of text at the centre`);
  await eventually('the letters gone again', () => centreDifference(before, screenshot(), 120) === 0, 5000);
  assert.equal(await invoke('bind_delete', { id: 'e2e-words' }), true);
});

// Light grey pixels of the top-right quarter that were not there before: the
// status panel's labels (its fill, border and dots are dark or coloured).
function newLabelPixels(before, after) {
  let count = 0;
  for (let y = 0; y < after.height >> 1; y++) {
    for (let x = after.width >> 1; x < after.width; x++) {
      const i = (y * after.width + x) * 3;
      const [r, g, b] = [after.pixels[i], after.pixels[i + 1], after.pixels[i + 2]];
      const light = Math.min(r, g, b) > 170 && Math.max(r, g, b) - Math.min(r, g, b) < 40;
      const changed = r !== before.pixels[i] || g !== before.pixels[i + 1] || b !== before.pixels[i + 2];
      if (light && changed) count++;
    }
  }
  return count;
}

test('the status panel writes its rows in the top-right corner of the X screen', async (t) => {
  const update = (status) => page.evaluate((s) => window.__PEXLOR_HOST__.invoke('settings_update', { partial: { status: s } }), status);
  const before = screenshot();
  await update({ enabled: true, corner: 'top_right' });
  const lit = await eventually('the panel\'s text', () => {
    const count = newLabelPixels(before, screenshot());
    return count > 50 && count;
  });
  t.diagnostic(`${lit} pixels of label text`);
  await update({ enabled: false });
  await eventually('the panel gone again', () => newLabelPixels(before, screenshot()) === 0);
});

// A picture bind shows the pop-up. Its file is put in the assets folder
// beside the store, as bind_add_image would have.
function solidPng(side, [r, g, b], height = side) {
  const zlib = require('node:zlib');
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(side * 3, Buffer.from([r, g, b]))]);
  const pixels = zlib.deflateSync(Buffer.concat(Array(height).fill(row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0))]);
}

test('a triggered picture bind pops up on the X screen, then clears; its preview is the file', async () => {
  const assets = path.join(path.dirname(STORE_FILE), 'assets');
  fs.mkdirSync(assets, { recursive: true });
  const png = solidPng(160, [255, 40, 200]);
  fs.writeFileSync(path.join(assets, 'e2e-pop.png'), png);
  const bind = { id: 'e2e-pop', name: 'Pop', kind: 'image', hotkey: '', asset: 'e2e-pop.png', width: 160, height: 160, scale: 1 };
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
  assert.equal((await invoke('bind_save', { bind })).id, 'e2e-pop');
  await eventually('the bind in the store file', () => (storedStore()?.binds || []).some((b) => b.id === 'e2e-pop'));
  assert.deepEqual(await invoke('bind_preview', { id: 'e2e-pop' }), { dataUrl: `data:image/png;base64,${png.toString('base64')}` });

  const before = screenshot();
  assert.equal(await invoke('bind_trigger', { id: 'e2e-pop' }), null);
  await eventually('the pop-up at the centre', () => centreDifference(before, screenshot(), 60) > 1000, 3000);
  await eventually('the pop-up gone again', () => centreDifference(before, screenshot(), 60) === 0, 5000);

  assert.equal(await invoke('bind_delete', { id: 'e2e-pop' }), true);
  await eventually('the asset deleted with its bind', () => !fs.existsSync(path.join(assets, 'e2e-pop.png')));
});

// The native dialog is a Wine window of the program's own: found by its
// title on the X screen, cancelled with Escape as a user would.
function windowsTitled(title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

test('Add / Import opens the native dialog, and cancelling it answers null', async (t) => {
  const answer = page.evaluate(() => window.__PEXLOR_HOST__.invoke('profile_add_file', {}));
  const [dialog] = await eventually('the "Add or import a crosshair" dialog', () => {
    const found = windowsTitled('Add or import a crosshair');
    return found.length > 0 && found;
  });
  const shown = screenshot();
  t.diagnostic(`dialog window ${dialog} on a ${shown.width}x${shown.height} screen`);
  const before = fs.readFileSync(STORE_FILE, 'utf8');
  // No window manager here: the X focus is given directly, as the screen tests do.
  execFileSync('timeout', ['10', 'xdotool', 'windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['key', 'Escape']);
  assert.equal(await answer, null);
  assert.equal(fs.readFileSync(STORE_FILE, 'utf8'), before);
  await eventually('the dialog to close', () => windowsTitled('Add or import a crosshair').length === 0);
});

// Add / Import with `file` picked in the native dialog by typing its path,
// as a user would; the command's answer.
async function addPickedFile(file) {
  const answer = page.evaluate(() => window.__PEXLOR_HOST__.invoke('profile_add_file', {}));
  const [dialog] = await eventually('the "Add or import a crosshair" dialog', () => {
    const found = windowsTitled('Add or import a crosshair');
    return found.length > 0 && found;
  });
  execFileSync('timeout', ['10', 'xdotool', 'windowfocus', '--sync', dialog]);
  execFileSync('xdotool', ['type', '--delay', '20', `Z:${file.replaceAll('/', '\\')}`]);
  execFileSync('xdotool', ['key', 'Return']);
  return answer;
}

// A picture larger than 512 a side, picked in the same dialog by typing its
// path: it is scaled as its rows are decoded and lands in the library.
test('Add / Import of a large PNG picked in the native dialog adds it scaled to 512', async () => {
  const file = path.join(path.dirname(LAUNCH_FILE), 'e2e-wide.png');
  fs.writeFileSync(file, solidPng(1100, [30, 200, 90], 700));
  const added = await addPickedFile(file);
  try {
    assert.equal(added.name, 'e2e-wide');
    assert.deepEqual([added.width, added.height], [512, 326]);
    const pixels = Buffer.from(added.pixels, 'base64');
    assert.equal(pixels.length, 512 * 326 * 4);
    assert.deepEqual([...pixels.subarray(4 * (163 * 512 + 256), 4 * (163 * 512 + 256) + 4)], [30, 200, 90, 255]);
    await eventually('the store to hold it', () => fs.readFileSync(STORE_FILE, 'utf8').includes('"e2e-wide"'));
  } finally {
    if (added && added.id) await page.evaluate((id) => window.__PEXLOR_HOST__.invoke('profile_delete', { id }), added.id);
  }
});

// A GIF of a 256 x 256 screen: a descriptor with a colour table and a token
// of image data for each frame size given, then `last`, when given, a
// descriptor whose image data ends at its code size.
function gifOfFrames(sizes, last) {
  const u16 = (n) => [n & 0xff, n >> 8];
  const bytes = [...Buffer.from('GIF89a'), ...u16(256), ...u16(256), 0x80, 0, 0, 0, 0, 0, 255, 255, 255];
  for (const side of sizes) bytes.push(0x2c, ...u16(0), ...u16(0), ...u16(side), ...u16(side), 0, 2, 2, 0x4c, 0x01, 0);
  if (last) bytes.push(0x2c, ...u16(0), ...u16(0), ...u16(last), ...u16(last), 0, 2);
  bytes.push(0x3b);
  return Buffer.from(bytes);
}

// Picked as a user would pick them, each refused at the descriptor that
// breaks a limit, before a pixel of it is decoded, and nothing reaches the
// library: frames that say 4096 x 4096 on the 256 x 256 screen, and a 201st
// frame (after 200 of 1 x 1) whose descriptor says 8192 x 8192 and whose
// file ends before any of its pixels.
test('Add / Import of a GIF past its limits is refused at the descriptor', async () => {
  const cases = [
    { name: 'e2e-huge-frames', gif: gifOfFrames(Array(200).fill(4096)),
      error: 'GIF frames are too large for its screen (max 4\u00d7 its area per frame).' },
    { name: 'e2e-201-frames', gif: gifOfFrames(Array(200).fill(1), 8192), error: 'GIF has too many frames (max 200).' },
  ];
  for (const c of cases) {
    const file = path.join(path.dirname(LAUNCH_FILE), `${c.name}.gif`);
    fs.writeFileSync(file, c.gif);
    assert.deepEqual(await addPickedFile(file), { error: c.error }, c.name);
    const profiles = (await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get'))).profiles;
    assert.ok(!profiles.some((p) => p.name === c.name), `${c.name} is not in the library`);
  }
});

// The status panel's network and frame-rate rows under Wine. The ping host
// is loopback in the very command that turns the rows on, so nothing is ever
// sent to the default public host. Wine's trace session opens no trace, and
// it has no window capture: the frame rate falls back, and fails, without a
// notice, the trace retried no sooner than 10 s and the capture than 4 s later.
test('the status rows ping loopback and the frame rate falls back quietly', async (t) => {
  const logFile = path.join(path.dirname(LAUNCH_FILE), 'pexlor.log');
  const lines = (text) => fs.readFileSync(logFile, 'utf8').split('\n').filter((line) => line.includes(text));
  const fallback = 'accurate FPS unavailable, using capture fallback: OpenTraceW failed';
  const watcher = 'could not start the FPS watcher: This version of Windows does not support window capture.';
  const before = { fallback: lines(fallback).length, watcher: lines(watcher).length };
  // Another program's window in front: the fallback's candidate.
  const helper = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Pexlor capture helper$'], { encoding: 'utf8' })
    .split('\n').filter(Boolean)[0];
  execFileSync('timeout', ['10', 'xdotool', 'windowfocus', '--sync', helper]);
  await page.evaluate(() => {
    window.fpsPing = { metrics: [], notices: [] };
    const host = window.__PEXLOR_HOST__;
    host.listen('status:metrics', (e) => window.fpsPing.metrics.push(e.payload));
    host.listen('state:changed', (e) => window.fpsPing.metrics.push(e.payload.statusMetrics));
    host.listen('notice', (e) => window.fpsPing.notices.push(e.payload.message));
  });
  const started = Date.now();
  const rows = { enabled: true, showFps: true, showConnection: true, showPing: true, showLoss: true };
  await page.evaluate((status) => window.__PEXLOR_HOST__.invoke('settings_update', { partial: { status } }),
    { ...rows, pingHost: ' 127.0.0.1 ', pingIntervalMs: 500 });
  const metrics = await eventually('a metrics event with loopback figures', () => page.evaluate(() =>
    window.fpsPing.metrics.find((m) => m && m.network && m.network.online && m.network.target === '127.0.0.1' &&
      typeof m.network.pingMs === 'number' && m.network.lossPct === 0)));
  t.diagnostic(`metrics: ${JSON.stringify(metrics)}`);
  assert.equal(metrics.network.icmpBlocked, false);

  await new Promise((resolve) => setTimeout(resolve, Math.max(0, 45000 - (Date.now() - started))));
  const failures = lines(fallback).slice(before.fallback);
  const times = failures.map((line) => Date.parse(line.slice(0, 24)));
  t.diagnostic(`in 45 s: ${failures.length} "OpenTraceW failed" warnings, ${lines(watcher).length - before.watcher} watcher warnings`);
  assert.ok(failures.length >= 1 && failures.length <= 3, failures.join('\n'));
  // Each line is stamped after its attempt, whose own length varies: retries are 10 s apart or more
  // from their starts, the stamps to within that variation.
  for (let i = 1; i < times.length; i++) assert.ok(times[i] - times[i - 1] >= 9500, failures.join('\n'));
  // The loop tries again 4 s after each failure; the same failure's text is logged once in the run.
  const watched = lines(watcher);
  assert.equal(watched.length, 1, watched.join('\n'));
  assert.deepEqual(await page.evaluate(() => window.fpsPing.notices), []);
  const last = await page.evaluate(() => window.fpsPing.metrics.filter(Boolean).at(-1));
  assert.equal(last.fps, null, 'no capture under Wine, so no figure');

  await page.evaluate((status) => window.__PEXLOR_HOST__.invoke('settings_update', { partial: { status } }),
    Object.fromEntries(Object.keys(rows).map((key) => [key, false])));
});

// ---- the Magnifier, Status, Home and Settings pages ----

// The page's own controls, moved as a drag moves them.
function slideTo(id, value) {
  return page.evaluate(([i, v]) => {
    const input = document.getElementById(i);
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, value]);
}

test('the Magnifier page lists a second program\'s window; choosing it and a zoom of 3.5 reach the store', async (t) => {
  const { spawn } = require('node:child_process');
  const notepad = spawn('wine', ['notepad'], { stdio: 'ignore' });
  try {
    await page.click('.rail-button[data-view="magnifier"]');
    const option = await eventually('Notepad in the source list after a refresh', async () => {
      await page.click('#magnifier-source-refresh');
      await page.waitForTimeout(300);
      const options = await page.$$eval('#magnifier-source option', (list) => list.map((o) => [o.value, o.textContent]));
      return options.find(([, name]) => /Notepad/.test(name));
    }, 30000);
    assert.equal((await page.$$eval('#magnifier-source option', (l) => l.map((o) => o.textContent)))[0], 'Auto');
    t.diagnostic(`listed: ${JSON.stringify(option)}`);
    await page.selectOption('#magnifier-source', option[0]);
    // The snapshot answering the choice would put the slider back.
    await page.waitForFunction((id) => App.state.settings.magnifierSourceId === id, option[0]);
    await slideTo('magnifier-zoom', 3.5);
    await eventually('the source and the zoom in the store file', () => {
      const settings = storedSettings();
      return settings && settings.magnifierSourceId === option[0] && settings.magnifierSourceName === option[1]
        && settings.magnifierZoom === 3.5;
    });
    await page.waitForFunction(() => document.getElementById('magnifier-zoom-value').textContent === '3.5×');
  } finally {
    notepad.kill();
  }
});

test('the Status page\'s switch, Ping row and host 127.0.0.1 reach the store', async () => {
  // Sends carry the whole section: what the page does not change stays as stored.
  const interval = storedSettings()?.status?.pingIntervalMs ?? 1000;
  await page.click('.rail-button[data-view="status"]');
  if (await page.$eval('#status-network', (n) => n.hidden)) await page.click('#status-network-toggle');
  // Each change sends the whole section from the page's copy: one at a time,
  // each once stored, so no snapshot in flight takes an earlier one back.
  for (const [id, key] of [['status-enabled', 'enabled'], ['status-show-ping', 'showPing']]) {
    if (!(await page.$eval(`#${id}`, (n) => n.checked))) await page.click(`#${id}`);
    await eventually(`${key} in the store file`, () => storedSettings()?.status?.[key] === true);
  }
  await page.fill('#status-ping-host', '127.0.0.1');
  await page.press('#status-ping-host', 'Enter');
  const status = await eventually('the status section in the store file', () => {
    const s = storedSettings()?.status;
    return s && s.enabled === true && s.showPing === true && s.pingHost === '127.0.0.1' && s;
  });
  assert.equal(status.pingIntervalMs, interval);
});

// The store keeps any probe interval within its bounds; the page shows one
// it does not offer as it is and sends it back unchanged with the next edit.
test('a stored probe interval of 1500 ms is shown as 1.5 s and kept by the next status edit', async () => {
  const before = storedSettings().status;
  await page.evaluate((status) => window.__PEXLOR_HOST__.invoke('settings_update', { partial: { status } }),
    { ...before, pingIntervalMs: 1500 });
  await eventually('1500 ms in the store file', () => storedSettings()?.status?.pingIntervalMs === 1500);
  await page.click('.rail-button[data-view="status"]');
  if (await page.$eval('#status-network', (n) => n.hidden)) await page.click('#status-network-toggle');
  await page.waitForFunction(() => document.getElementById('status-ping-interval').value === '1500');
  assert.equal(await page.$eval('#status-ping-interval', (n) => n.selectedOptions[0].textContent), '1.5 s');
  await page.click('#status-show-loss');
  const kept = await eventually('the edit in the store file', () => {
    const s = storedSettings()?.status;
    return s && s.showLoss === !before.showLoss && s;
  });
  assert.equal(kept.pingIntervalMs, 1500);
  await page.click('#status-show-loss');
  await page.selectOption('#status-ping-interval', String(before.pingIntervalMs));
  await eventually('the section as it was in the store file', () => {
    const s = storedSettings()?.status;
    return s && s.showLoss === before.showLoss && s.pingIntervalMs === before.pingIntervalMs;
  });
  assert.deepEqual(await page.$$eval('#status-ping-interval option', (l) => l.map((o) => Number(o.value))),
    await page.evaluate(() => SettingWords['status.pingIntervalMs']), 'once not stored, only the offered list');
});

test('the Status preview shows a ping in ms from the program\'s own status:metrics', async (t) => {
  const ping = await eventually('a ping in the preview', async () => {
    const line = await page.$$eval('#status-mock-body .status-row', (rows) => rows.map((r) => r.textContent)
      .find((text) => text.startsWith('Ping')));
    return line && /^Ping\d+ ms$/.test(line) && line;
  }, 30000).catch(() => null);
  if (ping === null) {
    const metrics = await page.evaluate(() => window.__PEXLOR_HOST__.invoke('state_get').then((s) => s.statusMetrics));
    assert.fail(`no ping reached the preview; the program's metrics: ${JSON.stringify(metrics)}`);
  }
  t.diagnostic(`preview: ${ping}`);
  await page.click('#status-enabled');
  await eventually('the panel off again', () => storedSettings()?.status?.enabled === false);
});

test('the Home page\'s crosshair switch turns the overlay on, in the store and at the centre of the screen', async () => {
  await page.click('.rail-button[data-view="home"]');
  if (await page.$eval('#home-crosshair-switch', (n) => n.checked)) {
    await page.click('#home-crosshair-switch');
    await eventually('the overlay off', () => storedSettings()?.overlayVisible === false);
  }
  // Off and still: two screenshots agree.
  const off = await eventually('a settled screen', async () => {
    const a = screenshot();
    await new Promise((r) => setTimeout(r, 300));
    return centreDifference(a, screenshot()) === 0 && a;
  });
  await page.click('#home-crosshair-switch');
  assert.equal(await page.$eval('#home-crosshair-state', (n) => n.textContent), 'On');
  await eventually('the store file to say overlayVisible', () => storedSettings()?.overlayVisible === true);
  const changed = await eventually('the crosshair at the centre of the X screen', () => {
    const difference = centreDifference(off, screenshot());
    return difference > 20 && difference;
  });
  assert.ok(changed > 20, `${changed} pixels changed at the centre`);
});

test('the Settings page: the theme switch and a recorded Ctrl+K reach the store, a Ctrl+Home refused on the way', async () => {
  await page.click('.rail-button[data-view="settings"]');
  await page.click('#set-theme');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  await eventually('theme "light" in the store file', () => storedSettings()?.theme === 'light');

  // A key the program cannot register is refused on the button and the
  // recording goes on.
  await page.click('#hotkey-toggle');
  await page.keyboard.press('Control+Home');
  assert.equal(await page.$eval('#hotkey-toggle', (n) => n.textContent), 'Use another key');
  await page.keyboard.press('Control+k');
  assert.equal(await page.$eval('#hotkey-toggle', (n) => n.textContent), 'Ctrl+K');
  await eventually('Ctrl+K in the store file', () => storedSettings()?.hotkeyToggle === 'Ctrl+K');
  await page.click('#set-theme');
  await eventually('the dark theme back', () => storedSettings()?.theme === 'dark');
});

test('the Settings page\'s recorded radar hotkey reaches the store through audio_update', async (t) => {
  assert.ok(await served('audio_update', { partial: {} }), 'audio_update is served');
  await page.click('.rail-button[data-view="settings"]');
  await page.click('#hotkey-audio');
  await page.keyboard.press('Alt+r');
  await eventually('Alt+R in the store file', () => storedSettings()?.audio?.hotkeyAudio === 'Alt+R');
});

// The program takes a page whose stream stays away for its 2-s grace for a
// closed window, and a closed window for a hidden Radar page.
test('a dropped event stream: the page says Pexlor is not running, and once back tells the shown Radar page again', async () => {
  const logFile = path.join(path.dirname(LAUNCH_FILE), 'pexlor.log');
  const released = () => (fs.readFileSync(logFile, 'utf8').match(/config window destroyed; webview released/g) || []).length;
  const signals = [];
  const watch = (request) => {
    if (request.method() !== 'POST' || !request.url().endsWith('/_pexlor/invoke')) return;
    const body = request.postData() || '';
    if (body.includes('"audio_set_view_active"')) signals.push(JSON.parse(body).args.active);
  };
  await page.click('.rail-button[data-view="audio"]');
  await page.waitForFunction(() => window.__pexlorStreams.length === 1 && !window.__pexlorStreams[0].dropped);
  const releasedBefore = released();
  page.on('request', watch);
  try {
    const banner = () => page.evaluate(() => {
      const node = document.getElementById('program-gone');
      return node.hidden ? null : node.textContent.trim();
    });
    assert.equal(await banner(), null);
    await page.evaluate(() => window.__pexlorStreams[0].drop());
    await eventually('the banner', async () => (await banner()) === 'Pexlor is not running.', 10000);
    await eventually('the program to take the window for closed', () => released() > releasedBefore, 10000);
    assert.deepEqual(signals, [], 'nothing sent while the stream is away');

    const answered = page.waitForResponse((r) => (r.request().postData() || '').includes('"audio_set_view_active"'),
      { timeout: 10000 });
    await page.evaluate(() => window.__pexlorStreams[0].reconnect());
    await eventually('the banner to go', async () => (await banner()) === null, 10000);
    // The program answers it with its audio status (capture itself cannot start here: Wine has no audio output).
    const answer = await (await answered).json();
    assert.deepEqual(signals, [true], 'the Radar page\'s view state sent again');
    assert.deepEqual(Object.keys(answer), ['resolve']);
    assert.equal(typeof answer.resolve.running, 'boolean');
  } finally {
    page.off('request', watch);
  }
  await page.click('.rail-button[data-view="home"]');
});

test('closing the page is the close request', async () => {
  assert.deepEqual(page.problems, []);
  await page.close();
  // run-e2e.sh then waits for the program to exit with 0 (no tray: a close is Quit).
  await eventually('the store to be saved on quit', () => storedSettings() !== null);
});

// Neither the cookie's secret nor the launch token may reach the log.
test('the session secret and the launch token never reach the log', () => {
  const log = fs.readFileSync(path.join(path.dirname(LAUNCH_FILE), 'pexlor.log'), 'utf8');
  assert.ok(!log.includes(cookie.value));
  assert.ok(!log.includes(new URL(launchUrl).searchParams.get('token')));
  assert.notEqual(cookie.value, new URL(launchUrl).searchParams.get('token'));
});
