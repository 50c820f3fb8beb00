'use strict';
// The mock host's command table against the native dispatcher's: the same
// 45 names, each with the same argument keys and kinds in the same order.
// The native table comes from `command_harness --commands`.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { skipWithout } = require('../native.js');
const { installMockHost } = require('../mock-host.js');

const harness = process.env.PEXLOR_COMMAND_HARNESS
  || path.resolve(__dirname, '../../../build/linux/tools/command_harness/command_harness');

function mockTable() {
  const saved = global.window;
  global.window = {};
  try {
    installMockHost({});
    return global.window.__pexlorMock.commands;
  } finally {
    global.window = saved;
  }
}

test('the mock host reads the arguments the dispatcher reads', {
  skip: skipWithout(harness, 'native harness'),
}, () => {
  const native = JSON.parse(execFileSync(harness, ['--commands'], { encoding: 'utf8' }));
  const mock = mockTable();
  assert.deepEqual(Object.keys(mock).sort(), Object.keys(native).sort());
  for (const name of Object.keys(native)) {
    assert.deepEqual(mock[name], native[name], `arguments of ${name}`);
  }
});
