'use strict';
// The served page API and bridge.js over a stream of our own: a state sent
// before bridge.js listens still reaches it, and a page that missed the frame
// that held the profiles reloads once and then reads every key-only frame.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launchBrowser, loadState, servedPageApi } = require('../harness.js');

const root = path.resolve(__dirname, '..', '..', '..');
const pageApi = servedPageApi();
// The page's own handler is set in the same script, so nothing it is handed comes before it.
const bridge = `${fs.readFileSync(path.join(root, 'frontend', 'shared', 'page-events.js'), 'utf8')}
;${fs.readFileSync(path.join(root, 'frontend', 'bridge.js'), 'utf8')}
;pexlor.onStateChanged((state) => window.__states.push(state));`;

const PAGE = '<!doctype html><script src="/_pexlor/page-api.js"></script>';

// Runs before any page script: the stream the page API opens, and on it the
// trigger that loads bridge.js only once the stream has handed the page API
// its first state:changed (the window in which the real page's scripts are
// still loading). Set up any later, by a page script, it could miss a state
// that came first.
function exposeStream() {
  window.__states = [];
  const Real = window.EventSource;
  window.EventSource = function EventSource(url, init) {
    window.__stream = new Real(url, init);
    window.__stream.addEventListener('state:changed', () => {
      const script = document.createElement('script');
      script.src = '/bridge.js';
      document.head.appendChild(script);
    }, { once: true });
    return window.__stream;
  };
  for (const key of ['CONNECTING', 'OPEN', 'CLOSED']) window.EventSource[key] = Real[key];
}

const full = loadState();
const keys = full.profiles.map((profile, i) => `${profile.id}@${i + 1}`);
const byKey = (gap) => ({ ...full, settings: { ...full.settings, gap }, profiles: keys, profileKeys: keys });

let server;
let origin;
let browser;
const streams = new Set();
let onStream = () => {};
let stateGets = 0;
// The name the page gave its stream, and the one each state_get carried.
let streamPage;
let stateGetPages = [];

before(async () => {
  server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const send = (type, body) => response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    if (url.pathname === '/') return send('text/html', PAGE);
    if (url.pathname === '/_pexlor/page-api.js') return send('text/javascript', pageApi);
    if (url.pathname === '/bridge.js') return send('text/javascript', bridge);
    if (url.pathname === '/_pexlor/events') {
      response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
      streamPage = url.searchParams.get('page');
      streams.add(response);
      response.on('close', () => streams.delete(response));
      return onStream(response);
    }
    if (url.pathname === '/_pexlor/invoke' && request.method === 'POST') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        const { command, page } = JSON.parse(body);
        if (command === 'state_get') {
          stateGets++;
          stateGetPages.push(page);
        }
        // As the program answers it: the whole state with its keys.
        send('application/json', JSON.stringify({ resolve: command === 'state_get' ? { ...full, profileKeys: keys } : null }));
      });
      return undefined;
    }
    response.writeHead(404).end();
    return undefined;
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launchBrowser();
});

after(async () => {
  for (const stream of streams) stream.destroy();
  await browser.close();
  await new Promise((resolve) => server.close(resolve));
});

const frame = (payload) => `event: state:changed\ndata: ${JSON.stringify(payload)}\n\n`;

// Opens the page with `first` written the moment its stream opens, waits for
// the page to hold one state, sends three key-only changes and gives the
// states the page was handed and the state_get calls made after the first state.
async function run(first) {
  stateGets = 0;
  stateGetPages = [];
  let stream;
  onStream = (response) => { stream = response; response.write(frame(first)); };
  const context = await browser.newContext();
  try {
    await context.addInitScript(exposeStream);
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__states && window.__states.length === 1);
    const reloads = stateGets;
    for (const gap of [11, 12, 13]) stream.write(frame(byKey(gap)));
    await page.waitForFunction(() => window.__states.length === 4);
    const states = await page.evaluate(() => window.__states);
    return { states, reloads, later: stateGets - reloads };
  } finally {
    await context.close();
  }
}

test('a state sent before bridge.js listens reaches it, and the changes after it need no state_get', async () => {
  const { states, reloads, later } = await run({ ...full, profileKeys: keys });
  assert.equal(reloads, 0, 'the first state was not lost');
  assert.equal(later, 0, 'every key-only frame was read from the held profiles');
  assert.deepEqual(states.map((state) => state.settings.gap), [full.settings.gap, 11, 12, 13]);
  for (const state of states) {
    assert.deepEqual(state.profiles, full.profiles);
    assert.equal('profileKeys' in state, false);
  }
});

test('a page that missed the frame holding the profiles reloads once, then reads the key-only frames', async () => {
  const { states, reloads, later } = await run(byKey(10));
  assert.equal(reloads, 1, 'one state_get for the frame whose keys the page did not hold');
  // The program tells that stream what the answer gave the page: both must name the same page.
  assert.match(streamPage, /^[0-9a-f]{32}$/);
  assert.deepEqual(stateGetPages, [streamPage]);
  assert.equal(later, 0, 'the reload refilled the held profiles');
  assert.deepEqual(states.map((state) => state.settings.gap), [full.settings.gap, 11, 12, 13]);
  for (const state of states) assert.deepEqual(state.profiles, full.profiles);
});
