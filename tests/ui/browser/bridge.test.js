'use strict';
// window.pexlor against the mock host: every member invokes its command with
// the argument keys and kinds the dispatcher reads, and every event member
// hands its handler the payload.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { startSession } = require('../harness.js');
const { appReady } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const PROFILE = { id: 'p', name: 'P', width: 1, height: 1, pixels: 'AAAAAA==' };
const BIND = { id: 'b', name: 'B', kind: 'text', hotkey: '' };

// member, arguments passed. The mock host reads them by the dispatcher's own
// table (held to the native one elsewhere), so an answer means the keys and kinds fit.
const MEMBERS = [
  ['getState', []],
  ['saveProfile', [PROFILE]],
  ['deleteProfile', ['p']],
  ['setActiveProfile', ['p']],
  ['addImageFromDisk', []],
  ['addFileFromDisk', []],
  ['exportProfile', ['p']],
  ['importProfile', []],
  ['exportProfileCode', ['p']],
  ['importProfileCode', ['PEXLOR1.x']],
  ['cursor.importImage', []],
  ['cursor.presets', []],
  ['cursor.presetToProfile', ['arrow']],
  ['cursor.metrics', []],
  ['cursor.restore', []],
  ['saveBind', [BIND]],
  ['deleteBind', ['b']],
  ['addImageBind', []],
  ['addSoundBind', []],
  ['triggerBind', ['b']],
  ['bindPreview', ['b']],
  ['audio.status', []],
  ['audio.refreshStatus', []],
  ['audio.update', [{ overlayOpacity: 0.5 }]],
  ['audio.setOverlay', [1]],
  ['audio.setViewActive', [0]],
  ['audio.latestFrame', []],
  ['audio.setEnabled', ['yes']],
  ['audio.applyProfile', ['flat']],
  ['audio.applyCustom', [-3, [1, 2]]],
  ['audio.saveCustomProfile', ['Mine', 2, [0]]],
  ['audio.deleteCustomProfile', ['Mine']],
  ['audio.setEffect', ['limiter', '', 6]],
  ['audio.setEffect', ['widening', true]],
  ['audio.openConfigFolder', []],
  ['audio.openConfigurator', []],
  ['audio.disableAndRestore', []],
  ['audio.listDevices', []],
  ['openGuide', []],
  ['openDiscord', []],
  ['updateSettings', [{ gap: 2 }]],
  ['toggleOverlay', []],
  ['setOverlayVisible', [null]],
  ['listMagnifierSources', []],
  ['update.check', []],
  ['update.downloadAndInstall', []],
];

// How the bridge reads what it is given: flags become booleans, a left-out optional is null.
const READINGS = [
  ['audio.setOverlay', [1], { enabled: true }],
  ['audio.setViewActive', [0], { active: false }],
  ['audio.setEnabled', ['yes'], { enabled: true }],
  ['audio.setEffect', ['limiter', '', 6], { effect: 'limiter', enabled: false, value: 6 }],
  ['audio.setEffect', ['widening', true], { effect: 'widening', enabled: true, value: null }],
  ['setOverlayVisible', [null], { visible: false }],
];

// member, event, returns the subscription: the bridge's own table, read from
// its source with the names it reads (the JSON round trip gives this realm's
// arrays for deepEqual).
const PageEvents = require('../../../frontend/shared/page-events.js');
const EVENTS = (() => {
  const source = fs.readFileSync(path.resolve(__dirname, '../../../frontend/bridge.js'), 'utf8');
  const table = /const EVENTS = (\[[^;]*\]);/.exec(source);
  assert.ok(table, 'bridge.js declares its EVENTS table');
  return JSON.parse(JSON.stringify(vm.runInNewContext(table[1], { EVENT: PageEvents.program })));
})();

test('the bridge has a member for every event the program sends, and for nothing else', () => {
  assert.deepEqual(EVENTS.map(([, event]) => event).sort(), Object.values(PageEvents.program).sort());
});

test('every command member invokes a command of the table with the keys the dispatcher reads', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const send = (list) => page.evaluate((rows) => Promise.all(rows.map(([member, args]) => {
      const fn = member.split('.').reduce((o, k) => o[k], window.pexlor);
      return fn(...args).then(() => 'answered', (error) => `rejected: ${error}`);
    })), list);
    let before = (await mock.calls()).length;
    const outcomes = await send(MEMBERS);
    const calls = (await mock.calls()).slice(before);
    assert.equal(calls.length, MEMBERS.length, 'one call a member');
    MEMBERS.forEach(([member], i) => assert.equal(outcomes[i], 'answered', member));
    const table = await page.evaluate(() => Object.keys(window.__pexlorMock.commands).sort());
    assert.deepEqual([...new Set(calls.map((c) => c.command))].sort(), table, 'a member for every command');

    before = (await mock.calls()).length;
    await send(READINGS);
    const read = (await mock.calls()).slice(before).map((c) => c.args);
    READINGS.forEach(([member, , args], i) => assert.deepEqual(read[i], args, member));
  });
});

test('every event member hands its handler the payload', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    const seen = await page.evaluate(async (list) => {
      const got = [];
      const results = list.map(([member, event]) => {
        const fn = member.split('.').reduce((o, k) => o[k], window.pexlor);
        return fn((payload) => got.push([event, payload]));
      });
      await Promise.resolve();
      for (const [, event] of list) window.__pexlorMock.emit(event, { from: event });
      const kinds = await Promise.all(results.map(async (r) => (r === undefined ? 'nothing' : typeof (await r))));
      return { got, kinds };
    }, EVENTS);
    assert.deepEqual(seen.got, EVENTS.map(([, event]) => [event, { from: event }]));
    assert.deepEqual(seen.kinds, EVENTS.map(([, , returns]) => (returns ? 'function' : 'nothing')));
  });
});
