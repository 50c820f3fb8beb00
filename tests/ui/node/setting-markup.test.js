'use strict';
// The page's markup offers what the store accepts: every choice it lists is
// one of the store's words or counts, and every one of those is offered; the
// probe intervals on offer lie within the store's bounds; its radar colour inputs
// start at the store's defaults; all as the generated scripts give them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SettingWords, SettingBounds } = require('../../../frontend/shared/setting-words.js');
const SettingsDefaults = require('../../../frontend/shared/settings-defaults.js');

const page = fs.readFileSync(path.resolve(__dirname, '../../../frontend/index.html'), 'utf8');

// The values of the element `tag` with `id`, read from `attribute` of the elements within it.
function offered(tag, id, attribute) {
  const element = page.match(new RegExp(`<${tag}\\b[^>]*\\bid="${id}"[^>]*>([\\s\\S]*?)</${tag}>`));
  assert.ok(element, `#${id} is on the page`);
  return [...element[1].matchAll(new RegExp(`\\b${attribute}="([^"]*)"`, 'g'))].map((m) => m[1]);
}

function startingValue(id) {
  const input = page.match(new RegExp(`<input type="color" id="${id}" value="([^"]*)"`));
  assert.ok(input, `#${id} is on the page`);
  return input[1];
}

test('each choice on the page is the store\'s list, no more and no fewer', () => {
  const cases = [
    // tag, id, attribute holding each choice, the setting
    ['div', 'dynamic-shape', 'data-shape', 'dynamicShape'],
    ['select', 'audio-style', 'value', 'audio.overlayStyle'],
    ['select', 'audio-slices', 'value', 'audio.overlaySlices'],
    ['select', 'audio-sector-bars', 'value', 'audio.overlaySectorBars'],
    ['div', 'audio-profiles', 'data-profile', 'audio.profile'],
    ['select', 'status-corner', 'value', 'status.corner'],
    ['select', 'status-ping-interval', 'value', 'status.pingIntervalMs'],
    ['select', 'magnifier-shape', 'value', 'magnifierShape'],
  ];
  const sorted = (values) => values.map(String).sort();
  for (const [tag, id, attribute, key] of cases) {
    assert.ok(SettingWords[key], `the store lists ${key}`);
    assert.deepEqual(sorted(offered(tag, id, attribute)), sorted(SettingWords[key]), `#${id} against ${key}`);
  }
});

test('the probe intervals on offer are within the store\'s bounds', () => {
  const { min, max } = SettingBounds['status.pingIntervalMs'];
  const outside = offered('select', 'status-ping-interval', 'value').map(Number).filter((ms) => !(ms >= min && ms <= max));
  assert.deepEqual(outside, [], `#status-ping-interval against ${min} to ${max} ms`);
});

test('the radar colour inputs start at the store\'s defaults', () => {
  const cases = [['audio-color', 'overlayColor'], ['audio-accent-color', 'overlayAccentColor']];
  for (const [id, key] of cases) assert.equal(startingValue(id), SettingsDefaults.audio[key], id);
});
