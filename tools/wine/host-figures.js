'use strict';
// Run by host-figures.sh against pexlor.exe under Wine: the settings page's
// round trips as a user's page makes them, and, unless FIGURES=timing, the
// host's memory while other programs attack it and how often each thread of
// the program wakes when idle. Prints figures; checks nothing.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startHostileClients } = require('../../tests/e2e/hostile-clients.js');
const { launchBrowser } = require('../../tests/ui/harness.js');
const { launchUrl } = require('./launch-url.js');

const LAUNCH_FILE = process.env.PEXLOR_E2E_LAUNCH_FILE;
const PID = Number(process.env.PEXLOR_PID);
const ALL = process.env.FIGURES !== 'timing';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function spread(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, slowest ${sorted[sorted.length - 1].toFixed(1)} ms (${sorted.length} calls)`;
}

// A slider step: one drawn-only key, changed every call.
const SLIDER_STEPS = [{ partial: { opacity: 0.5 } }, { partial: { opacity: 0.75 } }];
const sliderStep = (i) => SLIDER_STEPS[i % 2];

// Times `count` calls of one command made by the page itself, one after
// another; `args` is one argument object, or a list taken in turn.
function timeCommand(page, command, args, count) {
  return page.evaluate(async ([name, given, n]) => {
    const out = [];
    for (let i = 0; i < n; i++) {
      const start = performance.now();
      try {
        await window.__PEXLOR_HOST__.invoke(name, Array.isArray(given) ? given[i % given.length] : given);
      } catch {
        // A refused command is timed the same.
      }
      out.push(performance.now() - start);
    }
    return out;
  }, [command, args, count]);
}

// The same calls from a plain loopback client with the page's cookie: the
// host and the program alone, without the browser's own cost of a fetch and
// the page's redraw on each state:changed.
async function timeDirect(page, command, argsFor, count) {
  const origin = new URL(page.url()).origin;
  const cookie = (await page.context().cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const once = (args) => new Promise((resolve, reject) => {
    const body = JSON.stringify({ command, args });
    const start = performance.now();
    const request = http.request(`${origin}/_pexlor/invoke`, {
      method: 'POST', agent,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Cookie: cookie, Origin: origin },
    }, (response) => {
      response.on('data', () => {});
      response.on('end', () => resolve(performance.now() - start));
    });
    request.setNoDelay(true);
    request.on('error', reject);
    request.end(body);
  });
  const times = [];
  try {
    for (let i = 0; i < count; i++) times.push(await once(argsFor(i)));
  } finally {
    agent.destroy();
  }
  return times;
}

function statusField(text, name) {
  const match = text.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'));
  return match ? Number(match[1]) : 0;
}

const residentKiB = () => statusField(fs.readFileSync(`/proc/${PID}/status`, 'utf8'), 'VmRSS');

// Every thread's context switches. Under Wine one wake of a thread is a burst
// of them (each call into the wine server blocks on its reply), so a wake is
// counted as a 50 ms sample in which the thread's count moved.
function switchesByThread() {
  const threads = new Map();
  for (const tid of fs.readdirSync(`/proc/${PID}/task`)) {
    try {
      const dir = path.join(`/proc/${PID}/task`, tid);
      const status = fs.readFileSync(path.join(dir, 'status'), 'utf8');
      const name = fs.readFileSync(path.join(dir, 'comm'), 'utf8').trim();
      threads.set(tid, { name, count: statusField(status, 'voluntary_ctxt_switches') + statusField(status, 'nonvoluntary_ctxt_switches') });
    } catch {
      // The thread ended meanwhile.
    }
  }
  return threads;
}

const WAKE_SAMPLE_MS = 50;

async function idleWakes(what, seconds) {
  const first = switchesByThread();
  let last = first;
  const wakes = new Map();
  for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline;) {
    await sleep(WAKE_SAMPLE_MS);
    const now = switchesByThread();
    for (const [tid, { count }] of now) {
      const before = last.has(tid) ? last.get(tid).count : 0;
      if (count !== before) wakes.set(tid, (wakes.get(tid) || 0) + 1);
    }
    last = now;
  }
  const rates = [];
  for (const [tid, { name, count }] of last) {
    const start = first.has(tid) ? first.get(tid).count : 0;
    rates.push({ tid, name, perSecond: (wakes.get(tid) || 0) / seconds, switches: (count - start) / seconds });
  }
  rates.sort((a, b) => b.perSecond - a.perSecond || b.switches - a.switches);
  const busiest = rates.slice(0, 4)
    .map((r) => `${r.name}[${r.tid}] ${r.perSecond.toFixed(2)} wakes/s (${r.switches.toFixed(1)} switches/s)`).join(', ');
  console.log(`idle ${what}, ${seconds} s: ${rates.length} threads, the busiest: ${busiest}`);
}

// Other programs without the cookie: `dripping` connections sending a byte
// every 2 s and `endless` sending a request line that never ends, while the
// page asks for the state. Resident memory is sampled every 100 ms.
async function attack(page, dripping, endless, calls) {
  const clients = startHostileClients(new URL(page.url()).port, { dripping, endless });
  const idle = residentKiB();
  let peak = idle;
  const sampler = setInterval(() => { peak = Math.max(peak, residentKiB()); }, 100);
  try {
    const times = [];
    for (let i = 0; i < calls; i++) times.push(...await timeCommand(page, 'state_get', {}, 1));
    console.log(`state_get during the attack (${dripping} dripping, ${endless} endless): ${spread(times)}`);
  } finally {
    clients.stop();
    clearInterval(sampler);
  }
  console.log(`resident memory: ${(idle / 1024).toFixed(1)} MiB before the attack, peak ${(peak / 1024).toFixed(1)} MiB ` +
    `(+${((peak - idle) / 1024).toFixed(1)} MiB)`);
}

(async () => {
  const url = await launchUrl(LAUNCH_FILE);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => typeof window.__PEXLOR_HOST__ === 'object');
    await sleep(1500);
    await timeCommand(page, 'settings_update', SLIDER_STEPS, 3);
    console.log(`settings_update (a slider step) from the page: ${spread(await timeCommand(page, 'settings_update', SLIDER_STEPS, 41))}`);
    console.log(`state_get from the page: ${spread(await timeCommand(page, 'state_get', {}, 11))}`);
    console.log(`settings_update (a slider step) from a plain client: ${spread(await timeDirect(page, 'settings_update', sliderStep, 41))}`);
    console.log(`a command that fails at once, from the page: ${spread(await timeCommand(page, 'no_such_command', {}, 41))}`);
    console.log(`the same from a plain client: ${spread(await timeDirect(page, 'no_such_command', () => ({}), 41))}`);
    console.log(`state_get from a plain client: ${spread(await timeDirect(page, 'state_get', () => ({}), 11))}`);
    if (!ALL) return;
    await page.evaluate(() => window.__PEXLOR_HOST__.invoke('overlay_set_visible', { visible: true }));
    // The page's own start-up calls and the browser's closing connections settle first.
    await sleep(10000);
    await idleWakes('with the page open and the crosshair shown', 20);
    await attack(page, 200, 20, 40);
    await page.close();
    await sleep(10000);
    await idleWakes('with the page closed and the crosshair shown', 20);
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
