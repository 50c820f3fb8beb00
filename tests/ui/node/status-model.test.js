'use strict';
// The status panel's reading rules, rows and one-line values, as the Status
// page and the Home tile share them.
const test = require('node:test');
const assert = require('node:assert/strict');
const StatusModel = require('../../../frontend/shared/status-model.js');

test('the section is read whole and valid whatever is stored', () => {
  const defaults = StatusModel.statusSettings(undefined);
  assert.deepEqual(defaults, {
    enabled: false, compact: false, textSize: 14, opacity: 92, corner: 'top_right', showAppearance: true,
    showMagnifier: true, showRadar: true, showCursor: true, showProfile: true, showFps: false, showConnection: false,
    showPing: false, showLoss: false, pingHost: StatusModel.DEFAULT_PING_HOST, pingIntervalMs: 1000,
  });
  const cases = [
    // stored, key, read
    [{ pingIntervalMs: 1500 }, 'pingIntervalMs', 1500], // kept by the store though not on offer
    [{ pingIntervalMs: 3000 }, 'pingIntervalMs', 3000],
    [{ pingIntervalMs: 7000 }, 'pingIntervalMs', 5000],
    [{ pingIntervalMs: 100 }, 'pingIntervalMs', 500],
    [{ pingIntervalMs: 2000 }, 'pingIntervalMs', 2000],
    [{ pingIntervalMs: '5000' }, 'pingIntervalMs', 5000],
    [{ pingIntervalMs: null }, 'pingIntervalMs', 1000],
    [{ textSize: 9 }, 'textSize', 10],
    [{ textSize: 30.4 }, 'textSize', 24],
    [{ textSize: 16.5 }, 'textSize', 17],
    [{ textSize: 'big' }, 'textSize', 14],
    [{ opacity: Infinity }, 'opacity', 92],
    [{ opacity: 5 }, 'opacity', 20],
    [{ corner: 'Top_Left' }, 'corner', 'top_right'],
    [{ corner: 'bottom_left' }, 'corner', 'bottom_left'],
    [{ enabled: 'true' }, 'enabled', false],
    [{ showAppearance: 0 }, 'showAppearance', true],
    [{ showAppearance: false }, 'showAppearance', false],
    [{ showFps: 1 }, 'showFps', false],
    [{ pingHost: '  10.0.0.1 ' }, 'pingHost', '10.0.0.1'],
    [{ pingHost: '   ' }, 'pingHost', StatusModel.DEFAULT_PING_HOST],
    [{ pingHost: 42 }, 'pingHost', StatusModel.DEFAULT_PING_HOST],
  ];
  for (const [stored, key, read] of cases) assert.equal(StatusModel.statusSettings(stored)[key], read, JSON.stringify(stored));
  assert.deepEqual(StatusModel.statusSettings([1, 2]), defaults, 'a list is no section');
});

const allRows = StatusModel.statusSettings({ showFps: true, showConnection: true, showPing: true, showLoss: true });

function metrics(statusMetrics) {
  return StatusModel.statusModel(allRows, null, { settings: {}, statusMetrics }).metrics.map((r) => [r.label, r.value, r.tone]);
}

test('metric rows: values rounded, tones from the unrounded figures', () => {
  const net = (n) => ({ fps: 143.6, network: { online: true, pingMs: null, lossPct: null, ...n } });
  const cases = [
    // metrics, ping row, loss row
    [net({ pingMs: 59.6, lossPct: 0 }), ['Ping', '60 ms', 'on'], ['Loss', '0%', 'on']],
    [net({ pingMs: 119.7, lossPct: 0.4 }), ['Ping', '120 ms', 'warn'], ['Loss', '0%', 'warn']],
    [net({ pingMs: 120, lossPct: 3 }), ['Ping', '120 ms', 'bad'], ['Loss', '3%', 'warn']],
    [net({ pingMs: 60, lossPct: 3.2 }), ['Ping', '60 ms', 'warn'], ['Loss', '3%', 'bad']],
    [net({ pingMs: 'fast', lossPct: NaN }), ['Ping', '—', 'muted'], ['Loss', '—', 'muted']],
  ];
  for (const [m, ping, loss] of cases) {
    const rows = metrics(m);
    assert.deepEqual(rows[0], ['FPS', '144', 'on']);
    assert.deepEqual(rows[1], ['Connection', 'Online', 'on']);
    assert.deepEqual([rows[2], rows[3]], [ping, loss], JSON.stringify(m.network));
  }
  const dash = ['—', 'muted'];
  for (const m of [{ fps: null, network: null }, { fps: null }, { fps: '60', network: [] }, null]) {
    assert.deepEqual(metrics(m).map((r) => r.slice(1)), [dash, dash, dash, dash], JSON.stringify(m));
  }
  assert.deepEqual(metrics({ fps: 60, network: { online: false } })[1], ['Connection', 'Offline', 'bad']);
});

test('switch rows follow the page state and each flag', () => {
  const page = {
    settings: { overlayVisible: true, cursor: { enabled: true }, audio: { overlayEnabled: true } },
    magnifierActive: 'yes',
    audio: { overlayEnabled: false },
  };
  const rows = (status) => StatusModel.statusModel(StatusModel.statusSettings(status), null, page).switches.map((r) => [r.label, r.on]);
  assert.deepEqual(rows({}), [['Appearance', true], ['Magnifier', false], ['Radar', false], ['Cursor', true]],
    'the page state\'s audio wins over settings.audio; only true is on');
  assert.deepEqual(rows({ showMagnifier: false, showCursor: false }), [['Appearance', true], ['Radar', false]]);
  const noAudio = StatusModel.statusModel(StatusModel.statusSettings({}), null, { settings: page.settings, audio: null });
  assert.deepEqual(noAudio.switches[2], { label: 'Radar', on: true }, 'settings.audio when the page has none');
});

test('the profile name is cut after 28 code points', () => {
  const name = (text, status = {}) => StatusModel.statusModel(StatusModel.statusSettings(status), text === undefined ? null : { name: text }, {}).profileName;
  const cases = [
    ['a'.repeat(28), 'a'.repeat(28)],
    ['a'.repeat(29), 'a'.repeat(28) + '...'],
    // 28 characters outside the basic plane are 56 UTF-16 units and still whole.
    ['😀'.repeat(28), '😀'.repeat(28)],
    ['😀'.repeat(29), '😀'.repeat(28) + '...'],
    ['', ''],
    [undefined, ''],
  ];
  for (const [text, shown] of cases) assert.equal(name(text), shown, String(text));
  assert.equal(name('Cross', { showProfile: false }), '');
});

test('one-line values keep their width', () => {
  const cases = [
    ['FPS', '7', '  7'],
    ['FPS', '144', '144'],
    ['FPS', '—', '  —'],
    ['Ping', '5 ms', '  5 ms'],
    ['Ping', '1234 ms', '1234 ms'],
    ['Ping', '—', '     —'],
    ['Loss', '0%', '  0%'],
    ['Loss', '—', '   —'],
    ['Connection', 'Online', 'Online'],
  ];
  for (const [label, value, shown] of cases) assert.equal(StatusModel.statusCompactValue(label, value), shown, `${label} ${value}`);
});
