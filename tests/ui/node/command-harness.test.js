'use strict';
// The native command harness end to end: JSON lines in, JSON lines out, the
// store under APPDATA, the bridge thread on the real clock, Quit at the end.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { skip, run, answers } = require('../harness-run.js');

test('bad lines are rejected and the run goes on to Quit', { skip }, () => {
  const { status, output, store } = run([
    'not json',
    '[1, 2]',
    { command: 'State_get' },
    { command: 'overlay_set_visible', args: { visible: 'true' } },
    { command: 'settings_update', args: { partial: { thickness: 3.5, note: 'kept' } } },
    { overlayEvent: 'ToggleOverlay' },
    { overlayEvent: 'NoSuchEvent' },
  ]);
  assert.equal(status, 0);
  const replies = answers(output);
  assert.equal(replies.length, 6);
  assert.ok(replies.slice(0, 2).every((r) => typeof r.rejected === 'string'));
  assert.equal(replies[2].rejected, 'command State_get not found');
  assert.match(replies[3].rejected, /`visible`.*`overlay_set_visible`/);
  assert.equal(replies[4].answer.thickness, 3.5);
  assert.equal(replies[4].answer.note, 'kept');
  assert.match(replies[5].rejected, /NoSuchEvent/);
  assert.deepEqual(output[output.length - 1], { exit: 0 });

  // The overlay event was applied before the quit path saved the store.
  assert.equal(store.settings.overlayVisible, true);
  assert.equal(store.settings.thickness, 3.5);
  assert.equal(store.settings.note, 'kept');
});

test('what the commands send is reported as it happens', { skip }, () => {
  const { output } = run([{ command: 'overlay_toggle' }, { trayAction: 'ToggleOverlay' }]);
  const toggle = output.findIndex((o) => o.answer === true);
  assert.ok(toggle > 0);
  const before = output.slice(0, toggle);
  const lastStart = before.map((o) => o.overlay).lastIndexOf('SetAppearance');
  assert.deepEqual(before.slice(lastStart).map((o) => o.overlay || (o.tray ? 'tray' : o.event)),
    ['SetAppearance', 'SetRing', 'SetBindLayout', 'SetStatus', 'tray', 'SetStatus', 'state:changed']);
  assert.deepEqual(before.filter((o) => o.tray).pop().tray, [true, false, false]);
  // The tray's toggle turned it off again, then Quit published once more.
  const trays = output.filter((o) => o.tray);
  assert.deepEqual(trays[trays.length - 1].tray, [false, false, false]);
  const last = output.filter((o) => o.event === 'state:changed').pop();
  assert.equal(last.payload.settings.overlayVisible, false);
});

test('the help links open through the opener, or are refused with its reason', { skip }, () => {
  const { status, output } = run([
    { command: 'help_open_guide' },
    { command: 'help_open_discord', args: { extra: true } },
    { openerFails: 'no handler for https' },
    { command: 'help_open_guide' },
    { command: 'help_open_discord' },
    { openerFails: null },
    { command: 'help_open_discord' },
  ]);
  assert.equal(status, 0);
  const lines = output.filter((o) => 'open' in o || 'answer' in o || 'rejected' in o);
  assert.deepEqual(lines, [
    { open: 'https://pexlor.app/guide' }, { answer: null },
    { open: 'https://discord.gg/pexlor' }, { answer: null },
    { rejected: { error: 'could not open the browser: no handler for https' } },
    { rejected: { error: 'could not open the browser: no handler for https' } },
    { open: 'https://discord.gg/pexlor' }, { answer: null },
  ]);
});

test('with nothing offered the check is silent and the install says up_to_date once', { skip }, () => {
  const { status, output } = run([
    { command: 'update_check' },
    { command: 'update_download_and_install' },
  ]);
  assert.equal(status, 0);
  const answered = output.filter((o) => 'answer' in o);
  assert.deepEqual(answered, [{ answer: null }, { answer: null }]);
  const updates = output.filter((o) => typeof o.event === 'string' && o.event.startsWith('update:'));
  assert.deepEqual(updates, [{ event: 'update:status', payload: { status: 'up_to_date', message: null } }]);
  assert.ok(!output.some((o) => 'prepare' in o || 'resume' in o));
});

test('dialogs answer from the queued dialogAnswer lines and are printed', { skip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-dialog-'));
  try {
    const shared = path.join(dir, 'shared.pexlor');
    const mine = { id: 'mine', name: 'a/b:c', width: 1, height: 1, pixels: 'AAAA/w==' };
    const { status, output } = run([
      { dialogAnswer: null },
      { command: 'profile_add_file' },
      { command: 'profile_save', args: { profile: mine } },
      { command: 'profile_export', args: { id: 'nope' } },
      { dialogAnswer: shared },
      { command: 'profile_export', args: { id: 'mine' } },
    ]);
    assert.equal(status, 0);
    const dialogs = output.filter((o) => 'dialog' in o).map((o) => o.dialog);
    assert.deepEqual(dialogs, [{
      kind: 'open',
      title: 'Add or import a crosshair',
      filters: [
        { name: 'Crosshairs & images', extensions: ['pexlor', 'json', 'png', 'jpg', 'jpeg', 'bmp', 'webp', 'gif'] },
        { name: 'Pexlor crosshair', extensions: ['pexlor', 'json'] },
        { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp', 'gif'] },
      ],
    }, {
      kind: 'save',
      title: 'Share crosshair',
      filters: [{ name: 'Pexlor Crosshair', extensions: ['pexlor'] }],
      name: 'a_b_c.pexlor',
    }]);
    const replies = answers(output);
    assert.equal(replies[0].answer, null);
    assert.equal(replies[1].answer.id, 'mine');
    assert.deepEqual(replies[2].answer, { error: 'Crosshair not found.' });
    assert.deepEqual(replies[3].answer, { success: true, path: shared });
    assert.equal(JSON.parse(fs.readFileSync(shared, 'utf8')).name, 'a/b:c');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the cursor commands make designs, hand them to the pointer and put it back', { skip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-cursor-'));
  try {
    // A 1 x 1 opaque white PNG.
    const png = path.join(dir, 'cross.png');
    fs.writeFileSync(png, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', 'base64'));
    const { status, output, store } = run([
      { command: 'cursor_presets' },
      { command: 'cursor_metrics' },
      { command: 'cursor_preset_to_profile', args: { preset: 'Pointer' } },
      { dialogAnswer: png },
      { command: 'cursor_import_image' },
      { command: 'cursor_import_image' },
      { command: 'cursor_restore' },
      { command: 'cursor_restore' },
    ]);
    assert.equal(status, 0);
    const replies = answers(output).map((r) => r.answer);
    assert.deepEqual(replies[0].map((p) => [p.id, p.width, p.defaultHotspotX, p.defaultHotspotY]),
      [['dot', 96, 0.5, 0.5], ['ring', 96, 0.5, 0.5], ['crosshair', 96, 0.5, 0.5], ['pointer', 96, 0.125, 0.0625]]);
    assert.ok(replies[0].every((p) => p.dataUrl.startsWith('data:image/png;base64,') && p.rawDataUrl.startsWith('data:image/png;base64,')));
    assert.deepEqual(replies[1], { animatedRenderSize: 64, baseSize: 32, dpi: 96, renderSize: 128, windowsSize: 32 });
    assert.equal(replies[2].name, 'Cursor - Pointer');
    assert.equal(replies[3].name, 'cross');
    assert.equal(replies[4], null, 'nothing queued: the dialog is cancelled');
    assert.deepEqual(replies.slice(5), [{ restored: true }, { restored: false }]);

    // Each design went to the pointer at the still size, the preset's tip as its hotspot.
    const pointer = output.filter((o) => 'pointer' in o);
    assert.deepEqual(pointer, [
      { pointer: 'apply', size: 128, frames: 1, hotspot: [16, 8] },
      { pointer: 'apply', size: 128, frames: 1, hotspot: [64, 64] },
      { pointer: 'restore' },
      { pointer: 'restore' },
      { pointer: 'restore' }, // Quit's exit clean-up
    ]);
    const dialogs = output.filter((o) => 'dialog' in o).map((o) => o.dialog.title);
    assert.deepEqual(dialogs, ['Import a cursor image', 'Import a cursor image']);

    const cross = store.profiles.find((p) => p.name === 'cross');
    assert.ok(store.profiles.some((p) => p.name === 'Cursor - Pointer'));
    assert.notEqual(store.settings.activeProfileId, cross.id);
    assert.deepEqual([store.settings.cursor.source, store.settings.cursor.profileId, store.settings.cursor.enabled],
      ['profile', cross.id, false]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
