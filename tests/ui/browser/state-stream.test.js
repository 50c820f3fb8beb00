'use strict';
// The served page API and bridge.js over a stream of our own: a state sent
// before bridge.js listens still reaches it, and a page that missed the frame
// that held the profiles reloads once and then reads every key-only frame.
// Then the whole page against a program of the test's own that numbers its
// snapshots and names by key what a stream was sent or its page was handed,
// as the program does, with a state_get answer held back or cut in two: the
// page ends at the program's state and asks for it once, whatever comes first.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launchBrowser, loadState, servedPageApi } = require('../harness.js');
const { handle: serveFrontEnd, contentSecurityPolicy } = require('../server.js');
const { watchPage } = require('../page-watch.js');

const root = path.resolve(__dirname, '..', '..', '..');
const pageApi = servedPageApi();
// The page's own handler is set in the same script, so nothing it is handed comes before it.
const bridge = `${fs.readFileSync(path.join(root, 'frontend', 'shared', 'page-events.js'), 'utf8')}
;${fs.readFileSync(path.join(root, 'frontend', 'bridge.js'), 'utf8')}
;pexlor.onStateChanged((state) => window.__states.push(state));`;

const PAGE = '<!doctype html><script src="/_pexlor/page-api.js"></script>';
// The settings page as the program serves it: its page API first in the head.
const SETTINGS_PAGE = fs.readFileSync(path.join(root, 'frontend', 'index.html'), 'utf8')
  .replace('<head>', '<head><script src="/_pexlor/page-api.js"></script>');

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
// The program a row runs against; none for the tests of bridge.js alone.
let program = null;

before(async () => {
  server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const send = (type, body) => response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    if (url.pathname === '/') return send('text/html', PAGE);
    if (url.pathname === '/_pexlor/page-api.js') return send('text/javascript', pageApi);
    if (program) return program.serve(request, response, url);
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

// ---- the whole page against a program of the test's own ----

const byteOrder = (object) => Object.fromEntries(Object.entries(object).sort(([a], [b]) => (a < b ? -1 : 1)));
const nextTurn = () => new Promise((resolve) => setImmediate(resolve));

// The program as the page meets it: a store, snapshots numbered as they are
// made, one stream per page that sends by key what it sent last or what its
// page's state_get answer handed over, and a publication after each change.
// The next state_get answer can be held: made when asked, handed over when
// the row says, whole or its body cut in two around what the row sends.
function makeProgram() {
  const { profiles, ...rest } = loadState();
  const store = { ...structuredClone(rest), profiles: structuredClone(profiles) };
  const revisions = new Map(store.profiles.map((profile) => [profile.id, 1]));
  const streams = new Map();
  let made = 0;
  let holdNext = false;
  let heldAnswer = null;
  let onHeld = () => {};
  const counts = { stateGets: 0, framesSent: 0 };

  function snapshot() {
    const keys = store.profiles.map((profile) => `${profile.id}@${revisions.get(profile.id)}`);
    const { profiles: stored, ...others } = store;
    made += 1;
    const members = byteOrder({ ...structuredClone(others), profileKeys: keys, snapshotNumber: made });
    return { keys, members, profiles: structuredClone(stored) };
  }
  const text = ({ members }, profiles) => JSON.stringify(byteOrder({ ...members, profiles }));

  function given(page, keys) {
    const stream = streams.get(page);
    if (stream) stream.sent = new Set(keys);
  }

  function publish() {
    const made = snapshot();
    for (const stream of streams.values()) {
      const profilesOut = made.profiles.map((profile, i) => (stream.sent.has(made.keys[i]) ? made.keys[i] : profile));
      stream.sent = new Set(made.keys);
      stream.response.write(`event: state:changed\ndata: ${text(made, profilesOut)}\n\n`);
      counts.framesSent += 1;
    }
  }

  const answerHead = (response) => response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
  const answer = (response, value) => answerHead(response).end(JSON.stringify({ resolve: value }));

  function answerState(page, response, made) {
    given(page, made.keys);
    answerHead(response);
    return `{"resolve":${text(made, made.profiles)}}`;
  }

  function run(command, args, page, response) {
    if (command === 'state_get') {
      counts.stateGets += 1;
      const made = snapshot();
      if (holdNext) {
        holdNext = false;
        heldAnswer = { page, response, made };
        return onHeld();
      }
      return response.end(answerState(page, response, made));
    }
    if (command === 'settings_update') {
      Object.assign(store.settings, args.partial);
      answer(response, store.settings);
      // After the answer, as the program's host sends it.
      return setImmediate(publish);
    }
    return answer(response, command === 'magnifier_list_sources' ? [] : null);
  }

  return {
    store,
    counts,
    publish,
    // Another client's change, or the tray's: stored and published.
    change(edit) {
      edit(store);
      for (const profile of store.profiles) if (!revisions.has(profile.id)) revisions.set(profile.id, 1);
      publish();
    },
    // Holds the next state_get answer; resolves once it is asked for, and made.
    holdNextAnswer() {
      holdNext = true;
      return new Promise((resolve) => { onHeld = resolve; });
    },
    // Hands the held answer over. Cut: its first half now, and a function
    // that sends the rest.
    release({ cut = false } = {}) {
      const { page, response, made } = heldAnswer;
      heldAnswer = null;
      const body = answerState(page, response, made);
      if (!cut) return response.end(body);
      response.write(body.slice(0, body.length >> 1));
      return () => response.end(body.slice(body.length >> 1));
    },
    serve(request, response, url) {
      if (url.pathname === '/' || url.pathname === '/index.html') {
        return response.writeHead(200, {
          'Content-Type': 'text/html', 'Cache-Control': 'no-store', 'Content-Security-Policy': contentSecurityPolicy(),
        }).end(SETTINGS_PAGE);
      }
      if (url.pathname === '/_pexlor/events') {
        response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
        response.write(': keep-alive\n\n');
        const page = url.searchParams.get('page');
        streams.set(page, { response, sent: new Set() });
        response.on('close', () => streams.delete(page));
        return undefined;
      }
      if (url.pathname === '/_pexlor/invoke' && request.method === 'POST') {
        let body = '';
        request.on('data', (chunk) => { body += chunk; });
        request.on('end', () => {
          const { command, args, page } = JSON.parse(body);
          run(command, args, page, response);
        });
        return undefined;
      }
      return serveFrontEnd(request, response);
    },
    streamCount: () => streams.size,
  };
}

const seen = (page) => page.evaluate(() => window.__seen);

// Until the page has read every frame sent and every answer it asked for,
// and what these set off has run.
async function settled(page, prog) {
  await page.waitForFunction((sent) => window.__seen.frames === sent && window.__seen.answersRead === window.__seen.stateGets,
    prog.counts.framesSent);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function waitFor(check) {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
}

// A drag's steps, 15 ms apart, through the page's live updates.
const drag = (page, values) => page.evaluate(async (list) => {
  for (const gap of list) {
    App.pushLive({ gap });
    await new Promise((resolve) => setTimeout(resolve, 15));
  }
}, values);

// Each row: `opening` holds the page's first state_get, else the page opens
// whole and a refresh (App.refreshState) is held. `during` runs while the
// answer is held; `cut` hands the answer over in two halves with `between`
// run between them.
const ROWS = [
  {
    name: 'a state published right after the answer',
    opening: true,
    cut: true,
    async between(page, prog) {
      prog.change((store) => { store.settings.gap = 21; });
    },
  },
  {
    name: "the page's own change during a slow answer",
    async during(page) {
      await page.evaluate(() => App.updateSettings({ magnifierPosX: 0.25 }));
    },
  },
  {
    name: "another client's change during a slow answer",
    async during(page, prog) {
      prog.change((store) => { store.settings.overlayVisible = !store.settings.overlayVisible; });
    },
  },
  {
    name: 'a profile deleted during a slow answer',
    async during(page, prog) {
      prog.change((store) => { store.profiles = store.profiles.filter((profile) => profile.id !== store.activeProfileId); store.activeProfileId = null; });
    },
  },
  {
    name: 'a drag right after the window opens',
    opening: true,
    cut: true,
    async between(page, prog) {
      await drag(page, [3, 4, 5, 6, 7, 8]);
      await waitFor(() => prog.store.settings.gap === 8);
    },
  },
];

for (const row of ROWS) {
  test(`${row.name}: the page ends at the program's state and asks for it once`, async () => {
    const prog = makeProgram();
    program = prog;
    const context = await browser.newContext();
    const problems = [];
    try {
      await context.addInitScript(watchPage);
      const page = await context.newPage();
      page.on('pageerror', (error) => problems.push(error.message));
      const held = row.opening ? prog.holdNextAnswer() : null;
      await page.goto(`${origin}/index.html`);
      await waitFor(() => prog.streamCount() === 1);
      let before = 0;
      if (row.opening) {
        await held;
      } else {
        await settled(page, prog);
        before = (await seen(page)).stateGets;
        const refreshHeld = prog.holdNextAnswer();
        await page.evaluate(() => { App.refreshState(); });
        await refreshHeld;
      }
      if (row.during) {
        await row.during(page, prog);
        await page.waitForFunction((sent) => window.__seen.frames === sent, prog.counts.framesSent);
      }
      const rest = prog.release({ cut: Boolean(row.cut) });
      if (row.cut) {
        await nextTurn();
        await row.between(page, prog);
        await page.waitForFunction((sent) => window.__seen.frames === sent, prog.counts.framesSent);
        rest();
      }
      await settled(page, prog);
      const shown = await page.evaluate(() => ({
        settings: App.state.settings,
        profiles: App.state.profiles,
        activeProfileId: App.state.activeProfileId,
      }));
      const { store } = prog;
      assert.deepEqual(
        Object.fromEntries(Object.keys(store.settings).map((key) => [key, shown.settings[key]])),
        store.settings, `${row.name}: the program's settings`);
      assert.deepEqual(shown.profiles.map((profile) => profile.id), store.profiles.map((profile) => profile.id),
        `${row.name}: the program's profiles`);
      assert.deepEqual(shown.profiles, store.profiles, `${row.name}: the program's profile texts`);
      assert.equal(shown.activeProfileId, store.activeProfileId, `${row.name}: the program's active profile`);
      const asked = (await seen(page)).stateGets - before;
      assert.equal(asked, 1, `${row.name}: one state_get`);
      assert.deepEqual(problems, [], `${row.name}: no page errors`);
    } finally {
      program = null;
      await context.close();
    }
  });
}
