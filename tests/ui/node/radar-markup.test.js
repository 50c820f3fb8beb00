'use strict';
// The Radar page's markup offers what the store accepts: its style choices
// are the store's words and its colour inputs start at the store's defaults,
// both as the generated scripts give them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const SettingWords = require('../../../frontend/shared/setting-words.js');
const SettingsDefaults = require('../../../frontend/shared/settings-defaults.js');

const page = fs.readFileSync(path.resolve(__dirname, '../../../frontend/index.html'), 'utf8');

function optionValues(id) {
  const select = page.match(new RegExp(`<select id="${id}">([\\s\\S]*?)</select>`));
  assert.ok(select, `#${id} is on the page`);
  return [...select[1].matchAll(/<option value="([^"]*)"/g)].map((m) => m[1]);
}

function startingValue(id) {
  const input = page.match(new RegExp(`<input type="color" id="${id}" value="([^"]*)"`));
  assert.ok(input, `#${id} is on the page`);
  return input[1];
}

test('the radar style choices are the store\'s words', () => {
  assert.deepEqual(optionValues('audio-style').sort(), [...SettingWords['audio.overlayStyle']].sort());
});

test('the radar colour inputs start at the store\'s defaults', () => {
  const cases = [['audio-color', 'overlayColor'], ['audio-accent-color', 'overlayAccentColor']];
  for (const [id, key] of cases) assert.equal(startingValue(id), SettingsDefaults.audio[key], id);
});
