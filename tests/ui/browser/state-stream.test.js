'use strict';
// The served page API and bridge.js over a stream of our own: a state sent
// before bridge.js listens still reaches it, and a page that missed the frame
// that held the profiles reloads once and then reads every key-only frame.
// Then the whole page against a program of the test's own that numbers its
// snapshots and names by key what a stream was sent or its page was handed,
// as the program does, with a state_get answer held back or cut in two: the
// page ends at the program's state and asks for it once, whatever comes first.
// And that program started again under the open page, its counts from 1
// again: the page follows the new run and writes nothing stale back.
const { test, before, after } = require('node:test');
const crypto = require('node:crypto');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launchBrowser, loadState, servedPageApi } = require('../harness.js');
const { handle: serveFrontEnd, contentSecurityPolicy } = require('../server.js');
const { watchPage } = require('../page-watch.js');
const SettingsDefaults = require('../../../frontend/shared/settings-defaults.js');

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
// How long any wait of the rows below waits for what it reads.
const LIMIT_MS = 15000;
const COOKIE = 'pexlor';
// What the program's host marks every answer with.
const HOST_MARK = 'X-Pexlor-Host';
// Sections the program merges one level deep, as the page's partials name them.
const SECTIONS = new Set(['status', 'cursor']);

// The program as the page meets it: a store, snapshots numbered as they are
// made within a run, one stream per page that sends by key what it sent last
// or what its page's state_get answer handed over, and a publication after
// each change. Each run has its own name and cookie, and counts its
// snapshots and its profiles' revisions from 1, so a key of one run may name
// another text in the next. The next state_get answer can be held: made
// when asked, handed over when the row says, whole or its body cut in two
// around what the row sends. Settings updates can be held on their way, each
// for its own time; the program runs them in the order they reach it.
function makeProgram() {
  const { profiles, ...rest } = loadState();
  const store = { ...structuredClone(rest), profiles: structuredClone(profiles) };
  store.settings.status = { ...SettingsDefaults.status };
  const streams = new Map();
  const counts = { stateGets: 0, refused: 0, running: 0 };
  const updateDelays = [];
  let runs = 0;
  let run;
  let token;
  let made;
  let revisions;
  let texts;
  let down = false;
  let squatter = null;
  let holdNext = false;
  let heldAnswer = null;
  let onHeld = () => {};

  function begin() {
    runs += 1;
    run = `run-${runs}`;
    token = crypto.randomBytes(16).toString('hex');
    made = 0;
    revisions = new Map(store.profiles.map((profile) => [profile.id, 1]));
    texts = new Map(store.profiles.map((profile) => [profile.id, JSON.stringify(profile)]));
  }
  begin();

  // A profile whose text changed takes the run's next revision.
  function reviseProfiles() {
    for (const profile of store.profiles) {
      const text = JSON.stringify(profile);
      if (texts.get(profile.id) === text) continue;
      texts.set(profile.id, text);
      revisions.set(profile.id, (revisions.get(profile.id) || 0) + 1);
    }
  }

  function snapshot() {
    reviseProfiles();
    const keys = store.profiles.map((profile) => `${profile.id}@${revisions.get(profile.id)}`);
    const { profiles: stored, ...others } = store;
    made += 1;
    const members = byteOrder({ ...structuredClone(others), profileKeys: keys, snapshotNumber: made, snapshotRun: run });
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
    }
  }

  const answerHead = (response) => response.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
  const answer = (response, value) => answerHead(response).end(JSON.stringify({ resolve: value }));

  function answerState(page, response, made) {
    given(page, made.keys);
    answerHead(response);
    return `{"resolve":${text(made, made.profiles)}}`;
  }

  function store_(command, args) {
    if (command === 'settings_update') {
      for (const [key, value] of Object.entries(args.partial)) {
        store.settings[key] = SECTIONS.has(key) ? { ...store.settings[key], ...value } : value;
      }
      return store.settings;
    }
    if (command === 'profile_save') {
      const at = store.profiles.findIndex((profile) => profile.id === args.profile.id);
      if (at >= 0) store.profiles[at] = args.profile;
      else store.profiles.push(args.profile);
      return null;
    }
    if (command === 'profile_set_active') {
      store.activeProfileId = args.id;
      return null;
    }
    return undefined;
  }

  function runCommand(command, args, page, response) {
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
    const stored = store_(command, args);
    if (stored === undefined) return answer(response, command === 'magnifier_list_sources' ? [] : null);
    answer(response, stored);
    // After the answer, as the program's host sends it.
    return setImmediate(publish);
  }

  const signedIn = (request) => (request.headers.cookie || '').split(/;\s*/).includes(`${COOKIE}=${token}`);

  const program = {
    store,
    counts,
    publish,
    get run() { return run; },
    get token() { return token; },
    // The number of the last snapshot made.
    lastMade: () => made,
    // Another client's change, or the tray's: stored and published.
    change(edit) {
      edit(store);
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
    // Holds the next settings updates on their way, each for its time in ms.
    holdUpdates(delays) { updateDelays.push(...delays); },
    // The streams break; the program and its run go on.
    dropStreams() {
      for (const stream of streams.values()) stream.response.destroy();
      streams.clear();
    },
    // Killed: every connection breaks and none is taken until start().
    kill() {
      down = true;
      heldAnswer = null;
      program.dropStreams();
    },
    // Another process on the program's port once it is killed: it answers
    // every request 404, unmarked, and keeps the cookies it was sent.
    squat() {
      squatter = { cookies: [] };
      return squatter;
    },
    // Started again over the store as `edit` leaves it (what it loaded):
    // a new run, a new cookie, counts from 1.
    start(edit = () => {}) {
      edit(store);
      begin();
      down = false;
    },
    serve(request, response, url) {
      if (url.pathname === '/' || url.pathname === '/index.html') {
        return response.writeHead(200, {
          'Content-Type': 'text/html', 'Cache-Control': 'no-store', 'Content-Security-Policy': contentSecurityPolicy(),
        }).end(SETTINGS_PAGE);
      }
      if (squatter) {
        squatter.cookies.push(`${url.pathname} ${request.headers.cookie || ''}`);
        return response.writeHead(404).end();
      }
      const talks = url.pathname === '/_pexlor/events' || url.pathname === '/_pexlor/invoke';
      if (talks && down) return request.socket.destroy();
      if (talks && !signedIn(request)) {
        counts.refused += 1;
        return response.writeHead(403, { [HOST_MARK]: 'pexlor' }).end();
      }
      if (url.pathname === '/_pexlor/events') {
        response.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
        // A broken stream is tried again soon: the rows need not wait the browser's 3 s.
        response.write('retry: 100\n: keep-alive\n\n');
        const page = url.searchParams.get('page');
        streams.set(page, { response, sent: new Set() });
        response.on('close', () => { if (streams.get(page)?.response === response) streams.delete(page); });
        return undefined;
      }
      if (url.pathname === '/_pexlor/invoke' && request.method === 'POST') {
        let body = '';
        request.on('data', (chunk) => { body += chunk; });
        request.on('end', () => {
          const { command, args, page } = JSON.parse(body);
          const delay = command === 'settings_update' ? updateDelays.shift() || 0 : 0;
          const ranIn = run;
          counts.running += 1;
          const go = () => {
            counts.running -= 1;
            // A request held past a kill reaches no program.
            if (down || run !== ranIn) return request.socket.destroy();
            return runCommand(command, args, page, response);
          };
          if (delay > 0) setTimeout(go, delay);
          else go();
        });
        return undefined;
      }
      return serveFrontEnd(request, response);
    },
    streamCount: () => streams.size,
  };
  return program;
}

const seen = (page) => page.evaluate(() => window.__seen);

// Resolves once check() holds, polled; fails after the limit, saying what.
async function waitFor(check, what) {
  const until = Date.now() + LIMIT_MS;
  while (!check()) {
    if (Date.now() > until) throw new Error(`waited ${LIMIT_MS} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Until the page's stream has brought the program's last snapshot.
const frameRead = (page, prog) => page.waitForFunction(([run, number]) => (window.__seen.newestFrame[run] || 0) >= number,
  [prog.run, prog.lastMade()], { timeout: LIMIT_MS });

// What the page must end at: the store's settings (its keys), profiles and active one.
const storeView = (store) => structuredClone({ settings: store.settings, profiles: store.profiles, activeProfileId: store.activeProfileId });

// Until the page shows the store as it is, and has read every answer it asked for.
async function atStore(page, prog) {
  await page.waitForFunction((expected) => {
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    const shown = App.state;
    return window.__seen.answersRead === window.__seen.stateGets
      && Object.keys(expected.settings).every((key) => same(shown.settings[key], expected.settings[key]))
      && same(shown.profiles, expected.profiles) && shown.activeProfileId === expected.activeProfileId;
  }, storeView(prog.store), { timeout: LIMIT_MS });
}

// The settings page opened, its stream on, showing the store.
async function openAtStore(page, prog) {
  await page.goto(`${origin}/index.html`);
  await waitFor(() => prog.streamCount() === 1, 'the page\'s stream');
  await atStore(page, prog);
}

async function assertAtStore(page, prog, name) {
  await atStore(page, prog);
  const shown = await page.evaluate(() => ({
    settings: App.state.settings,
    profiles: App.state.profiles,
    activeProfileId: App.state.activeProfileId,
  }));
  const { store } = prog;
  assert.deepEqual(
    Object.fromEntries(Object.keys(store.settings).map((key) => [key, shown.settings[key]])),
    store.settings, `${name}: the program's settings`);
  assert.deepEqual(shown.profiles, store.profiles, `${name}: the program's profiles`);
  assert.equal(shown.activeProfileId, store.activeProfileId, `${name}: the program's active profile`);
}

// A drag's steps, 15 ms apart, through the page's live updates, and the
// release's own update when one is given, after which the pointer rests
// for a live period: whatever the drag leaves to send is due by then.
const drag = (page, values, release) => page.evaluate(async ([list, last]) => {
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (const gap of list) {
    App.pushLive({ gap });
    await pause(15);
  }
  if (last === null) return;
  App.updateSettings({ gap: last });
  await pause(App.LIVE_PERIOD_MS);
}, [values, release === undefined ? null : release]);

// A page of its own against `prog`, signed in with the program's cookie.
async function openPage(prog, body) {
  program = prog;
  const context = await browser.newContext();
  const problems = [];
  try {
    await context.addInitScript(watchPage);
    const signIn = () => context.addCookies([{ name: COOKIE, value: prog.token, url: origin }]);
    await signIn();
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    await body(page, signIn);
    assert.deepEqual(problems, [], 'no page errors');
  } finally {
    program = null;
    await context.close();
  }
}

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
      await waitFor(() => prog.store.settings.gap === 8, 'the drag stored');
    },
  },
];

for (const row of ROWS) {
  test(`${row.name}: the page ends at the program's state and asks for it once`, async () => {
    const prog = makeProgram();
    await openPage(prog, async (page) => {
      const held = row.opening ? prog.holdNextAnswer() : null;
      await page.goto(`${origin}/index.html`);
      await waitFor(() => prog.streamCount() === 1, 'the page\'s stream');
      let before = 0;
      if (row.opening) {
        await held;
      } else {
        await atStore(page, prog);
        before = (await seen(page)).stateGets;
        const refreshHeld = prog.holdNextAnswer();
        await page.evaluate(() => { App.refreshState(); });
        await refreshHeld;
      }
      if (row.during) {
        await row.during(page, prog);
        await frameRead(page, prog);
      }
      const rest = prog.release({ cut: Boolean(row.cut) });
      if (row.cut) {
        await nextTurn();
        await row.between(page, prog);
        await frameRead(page, prog);
        rest();
      }
      await assertAtStore(page, prog, row.name);
      const asked = (await seen(page)).stateGets - before;
      assert.equal(asked, 1, `${row.name}: one state_get`);
    });
  });
}

// ---- the program started again under the open page ----

const SAVED = { ...loadState().profiles[1], id: 'p-saved', name: 'Saved', createdAt: 7, updatedAt: 7 };
const probeInterval = (page) => page.evaluate(() => App.state.settings.status.pingIntervalMs);

// Each row: `before` runs against the first run; the program is killed and
// started again over the store as `loaded` leaves it, the new cookie handed
// over before its start or, with `cookieLate`, once it has refused the page;
// `after` runs against the new run. The page ends at the store's state.
const RESTARTS = [
  {
    name: "another client's change",
    async before(page, prog) {
      for (let gap = 100; gap < 300; gap += 1) prog.change((store) => { store.settings.gap = gap; });
      await frameRead(page, prog);
    },
    async after(page, prog) {
      for (const gap of [11, 12, 13]) prog.change((store) => { store.settings.gap = gap; });
      prog.change((store) => { store.settings.overlayVisible = !store.settings.overlayVisible; });
    },
  },
  {
    name: "the page's own save and refresh, the cookie handed over late",
    cookieLate: true,
    loaded(store) { store.settings.gap = 40; },
    async after(page) {
      await page.waitForFunction(() => App.state.settings.gap === 40, null, { timeout: LIMIT_MS });
      // As the Draw page saves a new crosshair.
      await page.evaluate(async (profile) => {
        await pexlor.saveProfile(profile);
        await pexlor.setActiveProfile(profile.id);
        await App.refreshState();
      }, SAVED);
    },
    check(prog) { assert.equal(prog.store.activeProfileId, SAVED.id); },
  },
  {
    name: 'a key of the new run that the page holds with another text',
    async before(page, prog) {
      // The page holds the first text under revision 1 and the second under 2;
      // the new run names the second text by revision 1.
      prog.change((store) => { store.profiles[0] = { ...store.profiles[0], name: 'Second' }; });
      await frameRead(page, prog);
    },
    async after(page, prog) {
      prog.change((store) => { store.settings.gap = 17; });
    },
  },
  {
    name: "the page's section edit",
    loaded(store) { store.settings.status = { ...store.settings.status, pingIntervalMs: 1500 }; },
    async after(page, prog) {
      await page.waitForFunction(() => App.state.settings.status.pingIntervalMs === 1500, null, { timeout: LIMIT_MS });
      await page.evaluate(() => App.switchView('status'));
      await page.selectOption('#status-corner', 'bottom_left');
      await waitFor(() => prog.store.settings.status.corner === 'bottom_left', 'the corner stored');
    },
    check(prog) { assert.equal(prog.store.settings.status.pingIntervalMs, 1500, 'the loaded member kept'); },
  },
];

for (const row of RESTARTS) {
  test(`a program started again under the page, then ${row.name}: the page follows the new run`, async () => {
    const prog = makeProgram();
    await openPage(prog, async (page, signIn) => {
      await openAtStore(page, prog);
      if (row.before) await row.before(page, prog);
      await atStore(page, prog);
      assert.equal(await probeInterval(page), SettingsDefaults.status.pingIntervalMs);

      prog.kill();
      prog.start(row.loaded);
      if (row.cookieLate) {
        await waitFor(() => prog.counts.refused > 0, 'the page refused');
        await signIn();
      } else {
        await signIn();
      }
      await waitFor(() => prog.streamCount() === 1, 'the page\'s stream back');
      await row.after(page, prog);
      await assertAtStore(page, prog, row.name);
      if (row.check) row.check(prog);
    });
  });
}

test('a stream that drops and comes back to the same program during a slow answer: the page ends at its state', async () => {
  const prog = makeProgram();
  await openPage(prog, async (page) => {
    await openAtStore(page, prog);
    const held = prog.holdNextAnswer();
    await page.evaluate(() => { App.refreshState(); });
    await held;
    prog.dropStreams();
    // Made while no stream listens: the page learns of it only by asking.
    prog.change((store) => { store.settings.gap = 50; });
    await waitFor(() => prog.streamCount() === 1, 'the page\'s stream back');
    prog.release();
    await assertAtStore(page, prog, 'the stream back');
  });
});

test("a drag whose updates are held on their way for different times: the store and the page end at the drag's last value", async () => {
  const prog = makeProgram();
  await openPage(prog, async (page) => {
    await openAtStore(page, prog);
    prog.holdUpdates([0, 70, 0, 40, 0, 10, 60]);
    await drag(page, [3, 4, 5, 6, 7], 8);
    // Every update the page sent has reached the program and been run.
    await page.waitForFunction(() => window.__seen.invoking === 0, null, { timeout: LIMIT_MS });
    await waitFor(() => prog.counts.running === 0, 'the updates run');
    assert.equal(prog.store.settings.gap, 8, "the drag's last value stored");
    await assertAtStore(page, prog, 'the drag');
  });
});

test("a port another process took once the program was killed is never sent the session's cookie", async () => {
  const prog = makeProgram();
  await openPage(prog, async (page) => {
    await openAtStore(page, prog);
    prog.kill();
    const squatter = prog.squat();
    // The browser's own reconnect, refused: the page is on its own from here.
    await waitFor(() => squatter.cookies.length >= 1, "the browser's reconnect");
    const before = squatter.cookies.length;
    // The program started again on another port hands the browser its cookie,
    // which the browser sends to every port of the address.
    const live = 'f'.repeat(32);
    await page.context().addCookies([{ name: COOKIE, value: live, url: origin }]);
    await waitFor(() => squatter.cookies.length >= before + 3, 'the page asking again');
    assert.deepEqual(squatter.cookies.filter((cookie) => cookie.includes(live)), [], 'the live cookie kept from it');
    await page.waitForFunction(() => document.getElementById('program-gone-text').textContent === 'Pexlor is not running.',
      null, { timeout: LIMIT_MS });
  });
});
