'use strict';
// The harness itself: it must notice what breaks a page, and its mock page
// API must read arguments as the native dispatcher does.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, loadState } = require('../harness.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

test('an inline script, a thrown error and a console error are all reported', async () => {
  const s = await session.open('/test-pages/violations.html');
  try {
    await s.page.evaluate(() => console.error('logged on purpose'));
    await assert.rejects(s.assertClean(), (error) => {
      assert.match(error.message, /CSP violation: script-src-elem blocked inline/);
      assert.match(error.message, /page error: thrown on purpose/);
      assert.match(error.message, /console error: logged on purpose/);
      return true;
    });
    assert.equal(await s.page.evaluate(() => window.inlineRan), undefined, 'the inline script did not run');
  } finally {
    await s.close();
  }
});

test('the mock reads argument kinds as the native dispatcher does', async () => {
  await session.withPage('/test-pages/blank.html', async ({ page, mock }) => {
    const cases = [
      // command, args, accepted
      ['state_get', undefined, true],
      ['State_get', {}, false],
      ['overlay_set_visible', { visible: true }, true],
      ['overlay_set_visible', {}, false],
      ['overlay_set_visible', { visible: 'true' }, false],
      ['overlay_set_visible', { visible: null }, false],
      ['overlay_set_visible', [true], false],
      ['settings_update', { partial: null }, true],
      ['settings_update', {}, false],
      ['profile_delete', { id: '' }, true],
      ['profile_delete', { id: 7 }, false],
      // profile_save then reads the profile as the store does
      ['profile_save', { profile: { id: 'p' } }, false],
      ['profile_save', { profile: ['p', 'name'] }, false],
      ['profile_save', { profile: ['p', 'name', 1, 1, ''] }, true],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64, height: 64, pixels: '' } }, true],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64.5, height: 64, pixels: '' } }, false],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64, height: '64', pixels: '' } }, false],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64, height: 64, pixels: '', updatedAt: 1.5 } }, false],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64, height: 64, pixels: '', createdAt: -1 } }, false],
      ['profile_save', { profile: { id: 'p', name: 'n', width: 64, height: 64, pixels: '', favorite: null } }, false],
      ['profile_save', { profile: 'p' }, false],
      // and bind_save its bind as the store reads a bind
      ['bind_save', { bind: ['b', 'n', 'text'] }, false],
      ['bind_save', { bind: ['b', 'n', 'text', ''] }, true],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', color: null, asset: null, textSize: -2.5 } }, true],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', width: 10.5 } }, false],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', height: -1 } }, false],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', createdAt: '1' } }, false],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', updatedAt: 1.5 } }, false],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: '', favorite: null } }, false],
      ['bind_save', { bind: { id: 'b', name: 'n', kind: 'text', hotkey: null } }, false],
      ['audio_apply_custom', { preamp: -3, gains: [] }, true],
      ['audio_apply_custom', { preamp: 2.5, gains: [1] }, false],
      ['audio_apply_custom', { preamp: 0, gains: [2147483648] }, false],
      ['audio_apply_custom', { preamp: 0, gains: [-2147483648, 2147483647] }, true],
      ['audio_apply_custom', { preamp: 0 }, false],
      ['audio_set_effect', { effect: 'x', enabled: false }, true],
      ['audio_set_effect', { effect: 'x', enabled: false, value: null }, true],
      ['audio_set_effect', { effect: 'x', enabled: false, value: '5' }, false],
      ['audio_set_effect', { effect: 'x', enabled: 1 }, false],
    ];
    const outcomes = await page.evaluate((list) => Promise.all(list.map(([command, args]) =>
      window.__PEXLOR_HOST__.invoke(command, args).then(() => 'ok', (error) => String(error)))), cases);
    cases.forEach(([command, args, accepted], i) => {
      assert.equal(outcomes[i] === 'ok', accepted, `${command} ${JSON.stringify(args)}: ${outcomes[i]}`);
    });
    assert.match(outcomes[4], /`visible`/, 'the error names the argument');

    const calls = await mock.calls();
    assert.equal(calls.length, cases.length, 'every call is recorded, rejected ones too');
    assert.deepEqual(calls[0], { command: 'state_get', args: {} });
    assert.deepEqual(calls[2], { command: 'overlay_set_visible', args: { visible: true } });
  });
});

test('the mock answers from the fixture, takes set answers and sends events', async () => {
  const state = loadState();
  await session.withPage('/test-pages/blank.html', { state }, async ({ page, mock }) => {
    const invoke = (command, args) => page.evaluate(([c, a]) => window.__PEXLOR_HOST__.invoke(c, a), [command, args]);
    assert.deepEqual(await invoke('state_get'), state);
    assert.equal(await invoke('overlay_toggle'), !state.settings.overlayVisible);

    await mock.answer('profile_import_code', { error: 'That is not a share code.' });
    assert.deepEqual(await invoke('profile_import_code', { code: 'x' }), { error: 'That is not a share code.' });
    await mock.reject('help_open_guide', { error: 'could not open the browser: none' });
    assert.deepEqual(await page.evaluate(() => window.__PEXLOR_HOST__.invoke('help_open_guide')
      .then((answer) => ({ answer }), (rejected) => ({ rejected }))), { rejected: { error: 'could not open the browser: none' } });

    const seen = await page.evaluate(async () => {
      const got = [];
      const stop = await window.__PEXLOR_HOST__.listen('notice', (e) => got.push(e.payload));
      window.__pexlorMock.emit('notice', { message: 'first' });
      stop();
      window.__pexlorMock.emit('notice', { message: 'after unsubscribing' });
      return got;
    });
    assert.deepEqual(seen, [{ message: 'first' }]);
    assert.equal(await mock.emit('state:changed', state), 0, 'no listener, nobody called');
  });
});
