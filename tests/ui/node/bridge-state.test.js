'use strict';
// bridge.js puts state:changed back together: the host sends a profile the
// page already holds as its key alone, and every page handler still gets the
// whole state, as a full snapshot would give it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const bridgeSource = fs.readFileSync(path.resolve(__dirname, '../../../frontend/bridge.js'), 'utf8');
const PageEvents = require('../../../frontend/shared/page-events.js');
const fixtures = path.resolve(__dirname, '../fixtures');
const readFixture = (name) => JSON.parse(fs.readFileSync(path.join(fixtures, name), 'utf8'));

// A page with the bridge over a fake host whose events the test sends;
// `answers` by command, or a function giving the promise of an answer.
function loadBridge(answers = {}) {
  const listeners = new Map();
  const invoked = [];
  const host = {
    listen(event, handler) {
      listeners.set(event, handler);
      return Promise.resolve(() => listeners.delete(event));
    },
    invoke(command) {
      invoked.push(command);
      return typeof answers === 'function' ? answers(command) : Promise.resolve(answers[command]);
    },
    watchStream(handler) {
      streamWatchers.push(handler);
      handler(true);
    },
  };
  const streamWatchers = [];
  const context = { __PEXLOR_HOST__: host, PageEvents, setTimeout };
  vm.runInNewContext(bridgeSource, context);
  const send = (event, payload) => listeners.get(event)({ event, payload });
  const stream = (open) => { for (const watcher of streamWatchers) watcher(open); };
  return { pexlor: context.pexlor, send, invoked, stream };
}

// The JSON round trip drops the sandbox's prototypes for deepEqual.
const plain = (value) => JSON.parse(JSON.stringify(value));

test('each frame yields the whole state, for every handler', () => {
  const { frames, states } = readFixture('state-frames.json');
  const { pexlor, send } = loadBridge();
  const seen = [[], []];
  pexlor.onStateChanged((state) => seen[0].push(plain(state)));
  pexlor.onStateChanged((state) => seen[1].push(plain(state)));
  for (const frame of frames) send('state:changed', frame);
  assert.deepEqual(seen[0], states);
  assert.deepEqual(seen[1], states);
});

test('a snapshot by keys equals the full one it follows', () => {
  const full = readFixture('state.json');
  const keys = full.profiles.map((profile, i) => `${profile.id}@${i}`);
  const { pexlor, send } = loadBridge();
  const seen = [];
  pexlor.onStateChanged((state) => seen.push(plain(state)));
  send('state:changed', { ...full, profileKeys: keys });
  send('state:changed', { ...full, profiles: keys, profileKeys: keys });
  // A snapshot without keys (a host that sends it whole) passes as it is.
  send('state:changed', full);
  assert.deepEqual(seen, [full, full, full]);
});

test('a key the page does not hold asks for the whole state instead', async () => {
  const full = readFixture('state.json');
  const { pexlor, send, invoked } = loadBridge({ state_get: full });
  const seen = [];
  pexlor.onStateChanged((state) => seen.push(plain(state)));
  send('state:changed', { ...full, profiles: ['p-cross@9', 'p-dot@9'], profileKeys: ['p-cross@9', 'p-dot@9'] });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(invoked, ['state_get']);
  assert.deepEqual(seen, [full]);
});

// A host whose answers wait until the test gives them, first asked first answered.
function loadBridgeWithHeldAnswers() {
  const pending = [];
  const bridge = loadBridge(() => new Promise((resolve) => pending.push(resolve)));
  return { ...bridge, answer: (value) => pending.shift()(value) };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('callers share the answer on its way, and a frame naming its profiles waits for it', async () => {
  const full = readFixture('state.json');
  const keys = full.profiles.map((profile, i) => `${profile.id}@${i}`);
  const numbered = (n, gap) => ({ ...full, settings: { ...full.settings, gap }, snapshotNumber: n });
  const { pexlor, send, invoked, answer } = loadBridgeWithHeldAnswers();
  const seen = [];
  pexlor.onStateChanged((state) => seen.push(plain(state)));
  const first = pexlor.getState();
  const second = pexlor.getState();
  // Made after the answer, named by its keys, here before it; then an older one.
  send('state:changed', { ...numbered(8, 2), profiles: keys, profileKeys: keys });
  send('state:changed', { ...numbered(9, 3), profiles: keys, profileKeys: keys });
  await settle();
  assert.deepEqual(seen, [], 'the frames wait for the answer');
  answer({ ...numbered(7, 1), profileKeys: keys });
  const [a, b] = await Promise.all([first, second]);
  await settle();
  assert.deepEqual(invoked, ['state_get'], 'one state_get for both callers and the frames');
  assert.equal(a, b);
  assert.equal(a.snapshotNumber, 7, 'the answer as it came, for its callers to judge');
  assert.deepEqual(seen.map((state) => [state.snapshotNumber, state.settings.gap]), [[8, 2], [9, 3]]);
  for (const state of seen) assert.deepEqual(state.profiles, full.profiles);
  // An older frame than the one shown is not handed on; its texts are still kept.
  send('state:changed', { ...numbered(6, 0), profileKeys: keys });
  send('state:changed', { ...numbered(10, 4), profiles: keys, profileKeys: keys });
  await settle();
  assert.deepEqual(seen.map((state) => state.snapshotNumber), [8, 9, 10]);
  assert.deepEqual(invoked, ['state_get']);
});

test('a fresh state is asked for after the answer on its way, once for every caller meanwhile', async () => {
  const full = readFixture('state.json');
  const { pexlor, invoked, answer } = loadBridgeWithHeldAnswers();
  const numbered = (n) => ({ ...full, snapshotNumber: n });
  const shared = pexlor.getState();
  // A command answered while that state_get was on its way: its change may be missing from it.
  const fresh = [pexlor.getState({ fresh: true }), pexlor.getState({ fresh: true })];
  assert.equal(pexlor.getState(), shared, 'a plain caller shares the one on its way');
  await settle();
  assert.deepEqual(invoked, ['state_get'], 'never two on their way at once');
  answer(numbered(3));
  assert.equal((await shared).snapshotNumber, 3);
  await settle();
  assert.deepEqual(invoked, ['state_get', 'state_get']);
  answer(numbered(4));
  const [a, b] = await Promise.all(fresh);
  assert.deepEqual([a.snapshotNumber, b.snapshotNumber], [4, 4]);
  // Nothing on its way: a fresh caller asks at once.
  const alone = pexlor.getState({ fresh: true });
  await settle();
  assert.equal(invoked.length, 3);
  answer(numbered(5));
  assert.equal((await alone).snapshotNumber, 5);
});

test('a program started again under the page: its run taken whole, its texts as sent, no command before its state', async () => {
  const full = readFixture('state.json');
  const keys = full.profiles.map((profile) => `${profile.id}@1`);
  const snapshot = (run, number, name) => ({
    ...full, snapshotRun: run, snapshotNumber: number, profileKeys: keys,
    profiles: full.profiles.map((profile) => ({ ...profile, name })),
  });
  const { pexlor, send, invoked, answer, stream } = loadBridgeWithHeldAnswers();
  const seen = [];
  pexlor.onStateChanged((state) => seen.push(plain(state)));
  const shown = () => seen.map((state) => [state.snapshotRun, state.snapshotNumber, state.profiles[0].name]);
  send('state:changed', snapshot('old', 30, 'Old'));

  stream(false);
  await assert.rejects(pexlor.updateSettings({ gap: 1 }), (error) => error === pexlor.NOT_RUNNING);
  stream(true);
  await settle();
  assert.deepEqual(invoked, ['state_get'], 'the state asked for at once, and nothing else sent');
  await assert.rejects(pexlor.updateSettings({ gap: 2 }), (error) => error === pexlor.NOT_RUNNING,
    'no command before the new state is in');
  // The same keys, other texts, and counts from 1 again.
  answer(snapshot('new', 1, 'New'));
  await settle();
  assert.deepEqual(shown(), [['old', 30, 'Old'], ['new', 1, 'New']]);
  const sent = pexlor.updateSettings({ gap: 3 });
  assert.equal(invoked[invoked.length - 1], 'settings_update', 'commands go again');
  answer(null);
  await sent;

  // Named by key: the new run's text. Late from the run before: never shown.
  send('state:changed', { ...snapshot('new', 2, 'New'), profiles: keys });
  send('state:changed', snapshot('old', 31, 'Old'));
  send('state:changed', { ...snapshot('new', 3, 'New'), profiles: keys });
  await settle();
  assert.deepEqual(shown().slice(2), [['new', 2, 'New'], ['new', 3, 'New']]);
  const order = pexlor.snapshotOrder();
  order.take(snapshot('new', 3));
  assert.deepEqual([order.isNewer(snapshot('old', 99)), order.isNewer(snapshot('new', 2)), order.isNewer(snapshot('new', 4))],
    [false, false, true]);
});
