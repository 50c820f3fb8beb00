'use strict';
// window.pexlor against the mock host: every member invokes its command with
// the argument keys and kinds the dispatcher reads, and every event member
// hands its handler the payload.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const PROFILE = { id: 'p', name: 'P', width: 1, height: 1, pixels: 'AAAAAA==' };
const BIND = { id: 'b', name: 'B', kind: 'text', hotkey: '' };

// member, arguments passed, command, arguments sent
const COMMANDS = [
  ['getState', [], 'state_get', {}],
  ['saveProfile', [PROFILE], 'profile_save', { profile: PROFILE }],
  ['deleteProfile', ['p'], 'profile_delete', { id: 'p' }],
  ['setActiveProfile', ['p'], 'profile_set_active', { id: 'p' }],
  ['addImageFromDisk', [], 'profile_add_image', {}],
  ['addFileFromDisk', [], 'profile_add_file', {}],
  ['exportProfile', ['p'], 'profile_export', { id: 'p' }],
  ['importProfile', [], 'profile_import', {}],
  ['exportProfileCode', ['p'], 'profile_export_code', { id: 'p' }],
  ['importProfileCode', ['PEXLOR1.x'], 'profile_import_code', { code: 'PEXLOR1.x' }],
  ['cursor.importImage', [], 'cursor_import_image', {}],
  ['cursor.presets', [], 'cursor_presets', {}],
  ['cursor.presetToProfile', ['arrow'], 'cursor_preset_to_profile', { preset: 'arrow' }],
  ['cursor.metrics', [], 'cursor_metrics', {}],
  ['cursor.restore', [], 'cursor_restore', {}],
  ['saveBind', [BIND], 'bind_save', { bind: BIND }],
  ['deleteBind', ['b'], 'bind_delete', { id: 'b' }],
  ['addImageBind', [], 'bind_add_image', {}],
  ['addSoundBind', [], 'bind_add_sound', {}],
  ['triggerBind', ['b'], 'bind_trigger', { id: 'b' }],
  ['bindPreview', ['b'], 'bind_preview', { id: 'b' }],
  ['audio.status', [], 'audio_status', {}],
  ['audio.refreshStatus', [], 'audio_refresh_status', {}],
  ['audio.update', [{ overlayOpacity: 0.5 }], 'audio_update', { partial: { overlayOpacity: 0.5 } }],
  ['audio.setOverlay', [1], 'audio_set_overlay', { enabled: true }],
  ['audio.setViewActive', [0], 'audio_set_view_active', { active: false }],
  ['audio.latestFrame', [], 'audio_latest_frame', {}],
  ['audio.setEnabled', ['yes'], 'audio_set_enabled', { enabled: true }],
  ['audio.applyProfile', ['flat'], 'audio_apply_profile', { id: 'flat' }],
  ['audio.applyCustom', [-3, [1, 2]], 'audio_apply_custom', { preamp: -3, gains: [1, 2] }],
  ['audio.saveCustomProfile', ['Mine', 2, [0]], 'audio_save_custom_profile', { name: 'Mine', preamp: 2, gains: [0] }],
  ['audio.deleteCustomProfile', ['Mine'], 'audio_delete_custom_profile', { name: 'Mine' }],
  ['audio.setEffect', ['limiter', '', 6], 'audio_set_effect', { effect: 'limiter', enabled: false, value: 6 }],
  ['audio.setEffect', ['widening', true], 'audio_set_effect', { effect: 'widening', enabled: true, value: null }],
  ['audio.openConfigFolder', [], 'audio_open_config_folder', {}],
  ['audio.openConfigurator', [], 'audio_open_configurator', {}],
  ['audio.disableAndRestore', [], 'audio_disable_and_restore', {}],
  ['audio.listDevices', [], 'audio_list_devices', {}],
  ['openGuide', [], 'help_open_guide', {}],
  ['openDiscord', [], 'help_open_discord', {}],
  ['updateSettings', [{ gap: 2 }], 'settings_update', { partial: { gap: 2 } }],
  ['toggleOverlay', [], 'overlay_toggle', {}],
  ['setOverlayVisible', [null], 'overlay_set_visible', { visible: false }],
  ['listMagnifierSources', [], 'magnifier_list_sources', {}],
  ['update.check', [], 'update_check', {}],
  ['update.downloadAndInstall', [], 'update_download_and_install', {}],
];

// member, event, returns the subscription
const EVENTS = [
  ['audio.onFrame', 'audio:frame', true],
  ['onStateChanged', 'state:changed', false],
  ['onStatusMetrics', 'status:metrics', false],
  ['onNotice', 'notice', false],
  ['onUpdateAvailable', 'update:available', false],
  ['onUpdateStatus', 'update:status', false],
  ['onUpdateProgress', 'update:progress', false],
];

test('every command member invokes its command with the keys the dispatcher reads', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const before = (await mock.calls()).length;
    const outcomes = await page.evaluate((list) => Promise.all(list.map(([member, args]) => {
      const fn = member.split('.').reduce((o, k) => o[k], window.pexlor);
      return fn(...args).then(() => 'answered', (error) => `rejected: ${error}`);
    })), COMMANDS);
    const calls = (await mock.calls()).slice(before);
    COMMANDS.forEach(([member, , command, args], i) => {
      assert.equal(outcomes[i], 'answered', member);
      assert.deepEqual(calls[i], { command, args }, member);
    });
    const table = await page.evaluate(() => Object.keys(window.__pexlorMock.commands).sort());
    assert.deepEqual([...new Set(COMMANDS.map((row) => row[2]))].sort(), table, 'a member for every command');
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
