'use strict';
// The equalizer commands through the native command harness, on a real
// Equalizer APO folder the test builds and the harness's registry names.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { skipWithout } = require('../native.js');

const harness = process.env.PEXLOR_COMMAND_HARNESS
  || path.resolve(__dirname, '../../../build/linux/tools/command_harness/command_harness');
const skip = skipWithout(harness, 'native harness');

const BLOCK = '# >>> Pexlor Audio\nInclude: pexlor.txt\n# <<< Pexlor Audio\n';

// A scratch folder with EqualizerAPO/ (library, config/) and whatever `shape` adds.
function withFolder(shape, body) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-eq-'));
  try {
    const install = path.join(root, 'EqualizerAPO');
    fs.mkdirSync(path.join(install, 'config'), { recursive: true });
    fs.writeFileSync(path.join(install, 'EqualizerAPO64.dll'), 'dll');
    shape(root, install);
    return body(root, install);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

function run(root, lines) {
  const appdata = path.join(root, 'appdata');
  fs.mkdirSync(appdata, { recursive: true });
  const result = spawnSync(harness, [], {
    input: lines.map((l) => JSON.stringify(l)).join('\n') + '\n',
    env: { ...process.env, APPDATA: appdata, PEXLOR_LOG: 'off' },
    encoding: 'utf8',
    timeout: 60000,
    maxBuffer: 1 << 28,
  });
  const output = result.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const store = JSON.parse(fs.readFileSync(path.join(appdata, 'pexlor', 'pexlor-store.json'), 'utf8'));
  return { status: result.status, output, store };
}

const replies = (output) => output.filter((o) => 'answer' in o || 'rejected' in o).map((o) => o.answer ?? o);

test('enhancement on writes the include; the quit path takes it out again', { skip }, () => {
  withFolder((root, install) => fs.writeFileSync(path.join(install, 'config', 'config.txt'), 'Preamp: 1 dB\r\n'),
    (root, install) => {
      const config = path.join(install, 'config', 'config.txt');
      const { status, output, store } = run(root, [
        { command: 'audio_set_enabled', args: { enabled: true } },
        { apoInstall: install },
        { command: 'audio_set_enabled', args: { enabled: true } },
        { command: 'audio_apply_profile', args: { id: 'combat' } },
        { command: 'audio_set_effect', args: { effect: 'limiter', enabled: true, value: -40 } },
      ]);
      assert.equal(status, 0);
      assert.deepEqual(replies(output), [
        { error: 'Equalizer APO is not installed.' },
        { success: true }, { success: true }, { success: true },
      ]);
      // What was applied last went to the backup when the clean-up disarmed pexlor.txt.
      const own = fs.readFileSync(path.join(install, 'config', 'pexlor.txt.bak'), 'utf8');
      assert.match(own, /GraphicEQ: 20 0; 50 0; 100 0; 250 4; 500 1; 1000 0; 2000 5; 4000 2; 8000 0; 16000 0\n/);
      assert.match(own, /# Threshold: -24dB \|/);
      // Quit ran the exit clean-up: the user's CR LF line is back as it was.
      assert.equal(fs.readFileSync(config, 'utf8'), 'Preamp: 1 dB\r\n\n');
      assert.equal(fs.readFileSync(path.join(install, 'config', 'pexlor.txt'), 'utf8'), 'Preamp: 0 dB\n');
      assert.equal(store.settings.audio.enabled, true);
      assert.equal(store.settings.audio.limiterDb, -24);
      assert.equal(store.settings.audio.pendingRestore, false);
      const applied = output.findIndex((o) => o.answer?.success);
      assert.equal(output.slice(applied - 1, applied)[0].event, 'state:changed');
    });
});

test('the folder and the configurator open only where they are safe', { skip }, () => {
  withFolder((root, install) => {
    fs.writeFileSync(path.join(install, 'Configurator.exe'), 'exe');
  }, (root, install) => {
    const { output } = run(root, [
      { apoInstall: install },
      { command: 'audio_open_config_folder' },
      { programFiles: path.join(root, 'Program Files') },
      { command: 'audio_open_configurator' },
      { programFiles: root },
      { command: 'audio_open_configurator' },
    ]);
    const seen = output.filter((o) => o.shellOpen || 'answer' in o).map((o) => o.shellOpen ?? o.answer);
    const config = fs.realpathSync(path.join(install, 'config'));
    assert.deepEqual(seen, [
      { verb: 'open', path: `${install}\\config` }, { success: true },
      { error: `The Equalizer APO Configurator in ${install} is not in a protected folder, so it was not started.` },
      { verb: 'runas', path: `${install}\\Configurator.exe` }, { success: true },
    ]);
    assert.ok(fs.existsSync(config));
  });
});

test('saved curves stop at 100 without a silent success', { skip }, () => {
  withFolder(() => {}, (root) => {
    const gains = Array(10).fill(0);
    const lines = [];
    for (let i = 0; i < 100; i += 1) lines.push({ command: 'audio_save_custom_profile', args: { name: `c${i}`, preamp: 0, gains } });
    lines.push({ command: 'audio_save_custom_profile', args: { name: 'one more', preamp: 0, gains } });
    lines.push({ command: 'audio_save_custom_profile', args: { name: ' c5 ', preamp: 3, gains } });
    const { output, store } = run(root, lines);
    const answers = replies(output);
    assert.deepEqual(answers[100], { error: 'You can save at most 100 custom profiles.' });
    assert.deepEqual(answers[101], { success: true });
    assert.equal(store.settings.audio.customProfiles.length, 100);
    assert.equal(store.settings.audio.customProfiles[5].preamp, 3);
    assert.ok(!store.settings.audio.customProfiles.some((p) => p.name === 'one more'));
  });
});
