'use strict';
// The Radar page's drawing functions against a context that records what it
// is asked to draw, shape by shape, with the style in force at the time.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const Audio = require('../../../frontend/audio.js');

// Every stroke, fill, rectangle and text, with its path and style.
function recordingContext() {
  const shapes = [];
  let path = [];
  const ctx = {
    strokeStyle: '#000', fillStyle: '#000', lineWidth: 1, lineCap: 'butt', font: '', textAlign: 'start',
    beginPath() { path = []; },
    moveTo(x, y) { path.push({ op: 'move', x, y }); },
    lineTo(x, y) { path.push({ op: 'line', x, y }); },
    arc(x, y, r, from, to) { path.push({ op: 'arc', x, y, r, from, to }); },
    stroke() { shapes.push({ kind: 'stroke', style: ctx.strokeStyle, width: ctx.lineWidth, cap: ctx.lineCap, path }); },
    fill() { shapes.push({ kind: 'fill', style: ctx.fillStyle, path }); },
    fillRect(x, y, w, h) { shapes.push({ kind: 'rect', style: ctx.fillStyle, x, y, w, h }); },
    fillText(text, x, y) { shapes.push({ kind: 'text', style: ctx.fillStyle, text, x, y, align: ctx.textAlign, font: ctx.font }); },
  };
  return { ctx, shapes };
}

const W = 400;
const H = 400;
const R = 0.4 * 400;
const CX = 200;
const CY = 0.52 * 400;
const THEME = { accent: '#5ee5bc', border: '#2b2e32', faint: '#6b8586' };

function draw(settings, frame, options = {}) {
  const { ctx, shapes } = recordingContext();
  Audio.drawAudioPreview(ctx, W, H, settings, frame, { theme: THEME, ...options });
  return shapes;
}

const silent = (n = 128) => new Array(n).fill(-80);
const frameOf = (extra = {}) => ({ seq: 3, running: true, left: silent(), right: silent(), direction: 0, ...extra });
const partialArcs = (shapes) => shapes.filter((s) => s.kind === 'stroke' && s.path.length === 1 && s.path[0].op === 'arc'
  && Math.abs(s.path[0].to - s.path[0].from) < 2 * Math.PI - 1e-9);
const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-6, `${what}: ${a} is not ${b}`);

test('levels and group levels', () => {
  const levels = [[-80, 0], [-40, 0.5], [0, 1], [6, 1], [-100, 0], [NaN, 0], [Infinity, 0], [null, 0], ['-40', 0]];
  for (const [db, expected] of levels) assert.equal(Audio.level(db), expected, String(db));
  // Ten bands in three groups: 0-2, 3-5, 6-9; non-numbers are skipped.
  const bands = [-80, -40, -60, null, 'x', -20, -80, -80, -80, 0];
  assert.deepEqual([0, 1, 2].map((i) => Audio.groupLevel(bands, i, 3)), [0.5, 0.75, 1]);
  assert.equal(Audio.groupLevel([], 0, 12), 0);
  assert.equal(Audio.groupLevel(undefined, 0, 12), 0);
  // Fewer bands than groups: every group still holds one band.
  assert.deepEqual([0, 1, 2, 3].map((i) => Audio.groupLevel([-40, 0], i, 4)), [0.5, 0.5, 1, 1]);
});

test('the radar frame: sectors a side and rings a sector', () => {
  const cases = [
    // slices, bars per slice, sectors a side, segment rings
    [12, 3, 6, 3],
    [4, 3, 2, 3],
    [3, 3, 2, 3],
    [16, 7, 8, 7],
    [0, 0, 6, 3],
    ['8', '5', 4, 5],
  ];
  for (const [slices, bars, sectors, rings] of cases) {
    const label = `${slices} slices, ${bars} bars`;
    const arcs = partialArcs(draw({ overlaySlices: slices, overlaySectorBars: bars }, null));
    assert.equal(arcs.length, 2 * sectors * rings, label);
    const radii = new Set(arcs.map((a) => a.path[0].r.toFixed(6)));
    assert.equal(radii.size, rings, label);
    const span = (0.93 - 0.3) * R / rings;
    close(Math.min(...arcs.map((a) => a.path[0].r)), 0.3 * R + span / 2, `${label} innermost ring`);
    const A = Math.PI / sectors;
    close(arcs[0].path[0].to - arcs[0].path[0].from, A * (1 - 0.24), `${label} arc length`);
    assert.ok(arcs.every((a) => a.style === 'rgba(94, 229, 188, 0.11)'), `${label} all unlit`);
  }
});

test('a lit radar sector fills its rings from the inside out', () => {
  // Left group 0 of 6 at -20 dB: level 0.75, 3 rings: two full, the third at 0.25.
  const left = silent();
  left[5] = -20;
  const arcs = partialArcs(draw({ overlayColor: '#000000', overlayAccentColor: '#ff0000' }, frameOf({ left })));
  const sector = arcs.slice(0, 3);
  assert.deepEqual(sector.map((a) => a.style),
    ['rgba(191, 0, 0, 1)', 'rgba(191, 0, 0, 1)', 'rgba(191, 0, 0, 0.35)']);
  close(sector[0].path[0].from, (-90 - 30 + 3.6) * Math.PI / 180, 'left sector 0 starts near the top, going left');
  assert.ok(arcs.slice(3).every((a) => a.style === 'rgba(0, 0, 0, 0.11)'), 'the other sectors are unlit');
});

test('128 bands in 32 bars: each bar takes the loudest of its four', () => {
  const left = silent();
  const expected = [];
  for (let i = 0; i < 32; i++) {
    const loudest = -70 + i * 2;
    left[i * 4 + (i % 4)] = loudest;
    left[i * 4 + ((i + 1) % 4)] = loudest - 5;
    expected.push(((loudest + 80) / 80) * 0.64 * H);
  }
  const rects = draw({ overlayStyle: 'bars' }, frameOf({ left })).filter((s) => s.kind === 'rect');
  assert.equal(rects.length, 32, 'the silent right channel draws no bars');
  rects.forEach((r, i) => close(r.h, expected[i], `bar ${i}`));
  const step = (W / 2 - 22) / 32;
  assert.equal(rects[0].x, Math.round(W / 2 - 0.5 * step - 0.58 * step / 2), 'group 0 nearest the centre, left of it');
  assert.ok(rects.every((r, i) => i === 0 || r.x < rects[i - 1].x), 'higher groups further out');
  assert.ok(rects.every((r) => Number.isInteger(r.x) && Number.isInteger(r.y)), 'edges on whole pixels');
});

test('silence while running is the live picture with nothing lit, not the idle one', () => {
  const cases = [
    // style, what tells the live picture from the idle one
    ['bars', (live, idle) => {
      assert.equal(live.filter((s) => s.kind === 'rect').length, 0, 'no bars drawn');
      assert.equal(idle.filter((s) => s.kind === 'rect').length, 64, 'idle: 64 stubs');
      assert.deepEqual(live.filter((s) => s.kind === 'text').map((s) => s.text), ['-20 dB', '-40 dB', '-60 dB', 'L', 'R']);
      assert.equal(idle.filter((s) => s.kind === 'text').length, 0);
    }],
    ['spectrum', (live, idle) => {
      const strokes = (shapes) => shapes.filter((s) => s.kind === 'stroke' && s.width === 3 && s.cap === 'round');
      assert.equal(strokes(live).length, 24);
      for (const s of strokes(live)) close(Math.hypot(s.path[1].x - s.path[0].x, s.path[1].y - s.path[0].y), 0, 'stroke length');
      assert.ok(strokes(live).every((s) => s.style === 'rgba(255, 255, 255, 1)'), 'level colour at 0 is the base');
      for (const s of strokes(idle)) close(Math.hypot(s.path[1].x - s.path[0].x, s.path[1].y - s.path[0].y), 0.08 * R, 'idle stroke');
    }],
  ];
  for (const [style, check] of cases) {
    const settings = { overlayStyle: style, overlayColor: '#ffffff' };
    check(draw(settings, frameOf()), draw(settings, null));
  }
});

test('the direction cue: colour by side, length 0.72 R of |d|', () => {
  const cueOf = (shapes) => shapes.filter((s) => s.kind === 'stroke' && s.width === 3 && s.cap === 'butt'
    && s.path.length === 2 && s.path[0].x === CX && s.path[0].y === CY);
  const cases = [
    // direction, colour, signed length
    [-0.1, 'rgba(43, 46, 50, 1)', -0.072 * R],
    [0.1, 'rgba(43, 46, 50, 1)', 0.072 * R],
    [-0.5, 'rgba(255, 92, 108, 1)', -0.36 * R],
    [0.9, 'rgba(255, 255, 255, 1)', 0.648 * R],
  ];
  for (const style of ['radar', 'spectrum']) {
    for (const [d, colour, length] of cases) {
      const cue = cueOf(draw({ overlayStyle: style, overlayColor: '#ffffff' }, frameOf({ direction: d })));
      assert.equal(cue.length, 1, `${style} ${d}`);
      assert.equal(cue[0].style, colour, `${style} ${d}`);
      close(cue[0].path[1].x - CX, length, `${style} ${d}`);
    }
    for (const d of [0, 0.003, 'left', undefined]) {
      assert.equal(cueOf(draw({ overlayStyle: style }, frameOf({ direction: d }))).length, 0, `${style} ${d}: no cue`);
    }
    assert.equal(cueOf(draw({ overlayStyle: style }, null)).length, 0, `${style} idle: no cue`);
  }
  // The bars' arrow is drawn even at 0, as a dot at the centre.
  const arrow = draw({ overlayStyle: 'bars' }, frameOf({ direction: 0 })).filter((s) => s.kind === 'fill');
  assert.equal(arrow.length, 1);
  assert.equal(arrow[0].path[0].x, W / 2);
  assert.equal(arrow[0].style, 'rgba(43, 46, 50, 1)');
});

test('colours: "#" is optional, eight digits fall back', () => {
  const chrome = (settings, theme = THEME) => {
    const { ctx, shapes } = recordingContext();
    Audio.drawAudioPreview(ctx, W, H, settings, null, { theme });
    return shapes.find((s) => s.kind === 'fill').style;
  };
  const cases = [
    // settings, theme, centre dot colour
    [{ overlayColor: '112233' }, THEME, 'rgba(17, 34, 51, 1)'],
    [{ overlayColor: '#AaBbCc' }, THEME, 'rgba(170, 187, 204, 1)'],
    [{ overlayColor: '#11223344' }, THEME, 'rgba(94, 229, 188, 1)'],
    [{ overlayColor: 'red' }, { accent: '#0088ff' }, 'rgba(0, 136, 255, 1)'],
    [{}, {}, 'rgba(255, 255, 255, 1)'],
  ];
  for (const [settings, theme, expected] of cases) assert.equal(chrome(settings, theme), expected, JSON.stringify(settings));

  const signal = (accent) => Audio.previewColours({ overlayAccentColor: accent }, THEME).signal;
  assert.deepEqual(signal('ff0000'), [255, 0, 0]);
  assert.deepEqual(signal('#ff000080'), [94, 229, 188]);
  assert.deepEqual(Audio.previewColours({}, {}).border, [0x2b, 0x2e, 0x32]);
  assert.deepEqual(Audio.previewColours({}, {}).faint, [0x6b, 0x85, 0x86]);
});

test('the look: style, centre dot and caption', () => {
  const cases = [
    // settings, caption
    [{ overlayStyle: 'bars' }, 'BARS PREVIEW'],
    [{ overlayStyle: 'spectrum' }, 'SPECTRUM PREVIEW'],
    [{ overlayStyle: 'Bars' }, 'RADAR PREVIEW'],
    [{}, 'RADAR PREVIEW'],
  ];
  for (const [settings, caption] of cases) {
    const texts = draw(settings, null, { caption: true }).filter((s) => s.kind === 'text');
    assert.deepEqual(texts.map((t) => [t.text, t.x, t.y, t.align]), [[caption, W - 14, 18, 'right']]);
    assert.equal(texts[0].style, 'rgba(107, 133, 134, 1)');
  }
  assert.equal(draw({}, null).filter((s) => s.kind === 'text').length, 0, 'no caption unless asked');
  const dots = (settings) => draw(settings, null).filter((s) => s.kind === 'fill').length;
  assert.deepEqual([dots({}), dots({ overlayCenterDot: false }), dots({ overlayCenterDot: 0 })], [1, 0, 1]);
});
