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

// A page with the bridge over a fake host whose events the test sends.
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
      return Promise.resolve(answers[command]);
    },
  };
  const context = { __PEXLOR_HOST__: host, PageEvents };
  vm.runInNewContext(bridgeSource, context);
  const send = (event, payload) => listeners.get(event)({ event, payload });
  return { pexlor: context.pexlor, send, invoked };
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
