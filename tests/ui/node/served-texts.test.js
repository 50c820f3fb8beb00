'use strict';
// Texts the page carries that belong to the program: they must not drift
// from their source.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const StatusModel = require('../../../frontend/shared/status-model.js');

const ROOT = path.resolve(__dirname, '../../..');
const read = (file) => fs.readFileSync(path.join(ROOT, file), 'utf8');

test('the About line carries the project version', () => {
  const version = /project\(pexlor VERSION (\d+\.\d+\.\d+)/.exec(read('CMakeLists.txt'))[1];
  const about = /id="about-line">([^<]*)</.exec(read('frontend/index.html'))[1];
  assert.equal(about, `Custom crosshair overlay &amp; editor · v${version}`);
});

test('the page\'s default ping host is the settings model\'s', () => {
  const host = /default_ping_host = "([^"]+)"/.exec(read('core/store/status_settings.hpp'))[1];
  assert.equal(StatusModel.DEFAULT_PING_HOST, host);
  assert.match(read('frontend/index.html'), new RegExp(`id="status-ping-host"[^>]*placeholder="${host.replace(/\./g, '\\.')}"`));
});

// A misspelt key reads as undefined and shows only when the setting is missing.
test('every store default the pages read is one the settings record has', () => {
  const SettingsDefaults = require('../../../frontend/shared/settings-defaults.js');
  // File, the section its DEFAULTS stands for.
  const files = [
    ['frontend/crosshair.js', []], ['frontend/magnifier.js', []], ['frontend/home.js', []],
    ['frontend/settings.js', []], ['frontend/binds.js', []], ['frontend/shared/composition.js', []],
    ['frontend/cursor.js', ['cursor']], ['frontend/audio.js', ['audio']], ['frontend/shared/status-model.js', ['status']],
    ['frontend/status.js', null], ['frontend/app.js', null],
  ];
  const walk = (from, keys) => keys.reduce((value, key) => (value === undefined ? undefined : value[key]), from);
  let reads = 0;
  for (const [file, section] of files) {
    const text = read(file);
    const uses = [...text.matchAll(/\bSettingsDefaults((?:\.\w+)+)/g)].map((m) => m[1]);
    if (section) uses.push(...[...text.matchAll(/\bDEFAULTS((?:\.\w+)+)/g)].map((m) => `.${section.join('.')}${m[1]}`));
    for (const use of uses) {
      const keys = use.split('.').filter(Boolean);
      assert.notEqual(walk(SettingsDefaults, keys), undefined, `${file}: SettingsDefaults${use}`);
      reads += 1;
    }
  }
  assert.ok(reads > 0, 'the pattern finds the reads');
});
