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
