'use strict';
// The native command harness end to end: JSON lines in, JSON lines out, the
// store under APPDATA, the bridge thread on the real clock, Quit at the end.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const harness = process.env.PEXLOR_COMMAND_HARNESS
  || path.resolve(__dirname, '../../../build/linux/tools/command_harness/command_harness');
const skip = fs.existsSync(harness) ? false : `native ${harness} is not built (linux preset)`;

function run(lines) {
  const appdata = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-harness-'));
  try {
    const result = spawnSync(harness, [], {
      input: lines.map((l) => (typeof l === 'string' ? l : JSON.stringify(l))).join('\n') + '\n',
      env: { ...process.env, APPDATA: appdata, PEXLOR_LOG: 'off' },
      encoding: 'utf8',
      timeout: 20000,
      maxBuffer: 1 << 28,
    });
    const output = result.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
    const storePath = path.join(appdata, 'pexlor', 'pexlor-store.json');
    const store = fs.existsSync(storePath) ? JSON.parse(fs.readFileSync(storePath, 'utf8')) : null;
    return { status: result.status, output, store };
  } finally {
    fs.rmSync(appdata, { recursive: true, force: true });
  }
}

const answers = (output) => output.filter((o) => 'answer' in o || 'rejected' in o);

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
