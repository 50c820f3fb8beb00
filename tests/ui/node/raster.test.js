'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const Raster = require('../../../frontend/shared/raster.js');

const WHITE = [255, 255, 255, 255];

function covered(raster) {
  const list = [];
  for (let y = 0; y < raster.height; y++) {
    for (let x = 0; x < raster.width; x++) {
      if (raster.data[(y * raster.width + x) * 4 + 3] > 0) list.push([x, y]);
    }
  }
  return list;
}

function shape(id, size, thickness, gap, colour = WHITE, side = 64) {
  const r = Raster.createRaster(side, side);
  Raster.drawShape(r, id, colour, { size, thickness, gap });
  return r;
}

test('createRaster truncates its sizes and starts transparent', () => {
  const r = Raster.createRaster(2.9, 3.2);
  assert.equal(r.width, 2);
  assert.equal(r.height, 3);
  assert.equal(r.data.length, 24);
  assert.ok(r.data.every((b) => b === 0));
});

test('pixel access truncates addresses and ignores the outside', () => {
  const r = Raster.createRaster(4, 4);
  Raster.setPixel(r, -0.5, 1, 1, 2, 3, 4);
  assert.deepEqual(Raster.getPixel(r, 0, 1), [1, 2, 3, 4]);
  for (const [x, y] of [[-1, 0], [0, -1], [4, 0], [0, 4]]) {
    Raster.setPixel(r, x, y, 9, 9, 9, 9);
    Raster.blendPixel(r, x, y, 9, 9, 9, 255);
    assert.deepEqual(Raster.getPixel(r, x, y), [0, 0, 0, 0]);
  }
  assert.equal(covered(r).length, 1);
});

test('blendPixel follows the floating-point blend with truncation', () => {
  const cases = [
    // source, destination, expected
    [[255, 255, 255, 33], [0, 0, 0, 0], [254, 254, 254, 33]],
    [[255, 255, 255, 128], [0, 0, 0, 255], [128, 128, 128, 255]],
    [[0, 0, 255, 128], [255, 0, 0, 128], [84, 0, 170, 191]],
    [[200, 100, 50, 64], [10, 20, 30, 128], [86, 52, 38, 159]],
    [[11, 0, 0, 3], [0, 0, 0, 0], [10, 0, 0, 3]],
    [[11, 22, 33, 128], [0, 0, 0, 0], [11, 22, 33, 128]],
    [[9, 9, 9, 0], [1, 2, 3, 4], [1, 2, 3, 4]],
    [[7, 8, 9, 255], [1, 2, 3, 100], [7, 8, 9, 255]],
  ];
  for (const [src, dst, want] of cases) {
    const r = Raster.createRaster(1, 1);
    Raster.setPixel(r, 0, 0, ...dst);
    Raster.blendPixel(r, 0, 0, ...src);
    assert.deepEqual(Raster.getPixel(r, 0, 0), want, `${src} over ${dst}`);
  }
});

test('clear, clone and contentBounds', () => {
  const r = Raster.createRaster(10, 10);
  assert.equal(Raster.contentBounds(r), null);
  Raster.setPixel(r, 5, 7, 0, 0, 0, 1);
  assert.deepEqual(Raster.contentBounds(r), { minX: 5, minY: 7, maxX: 5, maxY: 7 });
  Raster.setPixel(r, 2, 8, 0, 0, 0, 9);
  Raster.setPixel(r, 8, 1, 0, 0, 0, 9);
  assert.deepEqual(Raster.contentBounds(r), { minX: 2, minY: 1, maxX: 8, maxY: 8 });
  const copy = Raster.clone(r);
  Raster.clear(r);
  assert.equal(Raster.contentBounds(r), null);
  assert.deepEqual(Raster.getPixel(copy, 5, 7), [0, 0, 0, 1]);
});

test('shift rounds halves up and loses what leaves the raster', () => {
  const r = Raster.createRaster(3, 3);
  Raster.setPixel(r, 1, 1, 1, 2, 3, 4);
  Raster.setPixel(r, 2, 0, 5, 6, 7, 8);
  const moved = Raster.shift(r, 0.5, -0.5);
  assert.deepEqual(Raster.getPixel(moved, 2, 1), [1, 2, 3, 4]);
  assert.deepEqual(covered(moved), [[2, 1]]);
  assert.deepEqual(Raster.getPixel(r, 1, 1), [1, 2, 3, 4], 'the source is unchanged');
});

test('composite skips hidden, transparent and mis-sized layers', () => {
  const opaque = Raster.createRaster(2, 1);
  Raster.setPixel(opaque, 0, 0, 200, 100, 50, 255);
  const other = Raster.createRaster(3, 1);
  Raster.setPixel(other, 0, 0, 1, 1, 1, 255);
  const skipped = [
    null,
    { raster: opaque, visible: false },
    { raster: opaque, opacity: 0 },
    { raster: other },
    { visible: true },
  ];
  assert.equal(Raster.contentBounds(Raster.composite(skipped, 2, 1)), null);

  const half = Raster.composite([{ raster: opaque, opacity: 0.5 }], 2, 1);
  assert.deepEqual(Raster.getPixel(half, 0, 0), [200, 100, 50, 127]);

  const top = Raster.createRaster(2, 1);
  Raster.setPixel(top, 0, 0, 0, 0, 255, 255);
  const stacked = Raster.composite([{ raster: opaque }, { raster: top, opacity: null, visible: true }], 2, 1);
  assert.deepEqual(Raster.getPixel(stacked, 0, 0), [0, 0, 255, 255], 'the top layer wins');
  assert.deepEqual(Raster.getPixel(stacked, 1, 0), [0, 0, 0, 0]);
});

// Blending the upper layers onto the composite of the lower ones gives the
// bytes of the whole composite, translucent pixels and layer opacity included;
// `under` itself stays as it was, and one of another size is not used.
test('composite onto a kept composite of the lower layers gives the whole composite', () => {
  const layer = (pixels, opacity) => {
    const r = Raster.createRaster(3, 1);
    pixels.forEach((p, x) => Raster.setPixel(r, x, 0, ...p));
    return { raster: r, opacity };
  };
  const layers = [
    layer([[11, 200, 30, 3], [90, 80, 70, 128], [0, 0, 0, 0]]),
    layer([[250, 10, 10, 77], [5, 5, 5, 255], [40, 50, 60, 1]], 0.5),
    layer([[1, 2, 3, 200], [0, 0, 0, 0], [255, 255, 255, 129]], 0.73),
    layer([[9, 9, 9, 255], [100, 0, 100, 50], [0, 0, 0, 0]]),
  ];
  const whole = Raster.composite(layers, 3, 1);
  for (let split = 1; split < layers.length; split++) {
    const under = Raster.composite(layers.slice(0, split), 3, 1);
    const before = Array.from(under.data);
    assert.deepEqual(Array.from(Raster.composite(layers.slice(split), 3, 1, under).data), Array.from(whole.data), `split at ${split}`);
    assert.deepEqual(Array.from(under.data), before, 'under is not changed');
  }
  const wrongSize = Raster.createRaster(2, 1);
  Raster.setPixel(wrongSize, 0, 0, 1, 1, 1, 255);
  assert.deepEqual(Array.from(Raster.composite(layers, 3, 1, wrongSize).data), Array.from(whole.data));
});

test('Base64 round trip, slicing of large arrays and invalid text', () => {
  const bytes = new Uint8Array(0x8000 * 2 + 5);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 255;
  const text = Raster.bytesToBase64(bytes);
  assert.equal(text, Buffer.from(bytes).toString('base64'));
  assert.deepEqual(Array.from(Raster.base64ToBytes(text)), Array.from(bytes));
  assert.throws(() => Raster.base64ToBytes('not base64!'));

  const r = Raster.createRaster(2, 1);
  Raster.setPixel(r, 1, 0, 1, 2, 3, 4);
  assert.equal(Raster.rasterToBase64(r), 'AAAAAAECAwQ=');
  const back = Raster.rasterFromBase64('AAAAAAECAwQ=', 2, 1);
  assert.deepEqual([back.width, back.height], [2, 1]);
  assert.deepEqual(Raster.getPixel(back, 1, 0), [1, 2, 3, 4]);
});

test('fillRect rounds its corners', () => {
  const cases = [
    [0.5, 0.5, 1, 1, [[1, 1]]],
    [-0.5, 0, 1, 1, [[0, 0]]],
    [1, 1, 0, 2, []],
    [1, 1, 2, -1, []],
    [0, 0, 2.4, 1.6, [[0, 0], [1, 0], [0, 1], [1, 1]]],
  ];
  for (const [x, y, w, h, want] of cases) {
    const r = Raster.createRaster(4, 4);
    Raster.fillRect(r, x, y, w, h, WHITE);
    assert.deepEqual(covered(r), want, `rect ${x},${y} ${w}x${h}`);
  }
});

test('discs, rings and lines', () => {
  const disc = Raster.createRaster(64, 64);
  Raster.fillCircle(disc, 32, 32, 3, WHITE);
  assert.equal(covered(disc).length, 29);
  assert.deepEqual(Raster.contentBounds(disc), { minX: 29, minY: 29, maxX: 35, maxY: 35 });

  const small = Raster.createRaster(64, 64);
  Raster.fillCircle(small, 32, 32, 0.5, WHITE);
  assert.deepEqual(covered(small), [[32, 32]]);

  const ring = Raster.createRaster(64, 64);
  Raster.ringCircle(ring, 32, 32, 10, 1, WHITE);
  assert.equal(covered(ring).length, 56);

  const line = Raster.createRaster(64, 64);
  Raster.drawLine(line, 18, 18, 31, 31, 1, WHITE);
  const want = [];
  for (let i = 18; i <= 22; i++) want.push([i, i]);
  for (let i = 27; i <= 31; i++) want.push([i, i]);
  assert.deepEqual(covered(line), want, 'a slanted one-pixel line has gaps');

  const point = Raster.createRaster(3, 3);
  Raster.drawLine(point, 1, 1, 1, 1, 1, [255, 0, 0, 128]);
  assert.deepEqual(Raster.getPixel(point, 1, 1), [255, 0, 0, 191], 'two discs blend twice');
});

test('built-in shapes cover the native pixel counts and boxes', () => {
  const table = [
    ['cross', 14, 1, 2, 52, [18, 18, 46, 46]],
    ['tcross', 14, 1, 2, 39, [18, 18, 46, 32]],
    ['diagonal', 14, 1, 2, 40, [18, 18, 46, 46]],
    ['chevron', 14, 1, 4, 100, [18, 18, 46, 46]],
    ['ray3', 14, 1, 3, 24, [20, 18, 44, 39]],
    ['dots2', 8, 2, 0, 26, [22, 30, 42, 34]],
    ['dot', 3, 1, 0, 29, [29, 29, 35, 35]],
    ['circle', 10, 1, 0, 56, [22, 22, 42, 42]],
    ['square', 9, 1, 0, 72, [23, 23, 41, 41]],
    ['predator', 10, 2, 0, 39, [20, 20, 44, 34]],
  ];
  for (const [id, size, thickness, gap, count, [minX, minY, maxX, maxY]] of table) {
    const r = shape(id, size, thickness, gap);
    assert.equal(covered(r).length, count, id);
    assert.deepEqual(Raster.contentBounds(r), { minX, minY, maxX, maxY }, id);
  }
  assert.deepEqual(Raster.SHAPES.map((s) => s.id), table.map((row) => row[0]));
});

test('cross bands, arms and gap', () => {
  const thick = shape('cross', 14, 2, 2);
  const rowOf = (r, y) => covered(r).filter(([, py]) => py === y).map(([x]) => x);
  const span = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  const arms = [...span(18, 30), ...span(33, 45)];
  assert.deepEqual(rowOf(thick, 31), arms);
  assert.deepEqual(rowOf(thick, 32), arms);
  assert.deepEqual(rowOf(thick, 30), [31, 32], 'the vertical band is columns 31-32');

  const thin = shape('cross', 14, 1, 2);
  assert.deepEqual(rowOf(thin, 32), [...span(18, 30), ...span(34, 46)]);
  assert.deepEqual(Raster.getPixel(thin, 32, 32), [0, 0, 0, 0]);

  assert.equal(covered(shape('cross', 14, 1, 0)).length, 57);
  const translucent = shape('cross', 14, 1, 0, [255, 255, 255, 128]);
  assert.equal(Raster.getPixel(translucent, 32, 32)[3], 191, 'the centre is blended twice');
  assert.equal(Raster.getPixel(translucent, 20, 32)[3], 128);
});

test('shapes that draw nothing', () => {
  for (const [id, size, gap] of [['cross', 14, 28], ['tcross', 14, 28], ['empty', 10, 0], ['Cross', 10, 0], ['', 10, 0]]) {
    assert.equal(Raster.contentBounds(shape(id, size, 1, gap)), null, JSON.stringify(id));
  }
  assert.notEqual(Raster.contentBounds(shape('diagonal', 14, 1, 28)), null, 'diagonal has no gap limit');
});

test('shapes centre on the middle pixel and take defaults', () => {
  for (const [side, c] of [[63, 31], [64, 32]]) {
    const r = Raster.createRaster(side, side);
    Raster.drawShape(r, 'dot', WHITE, { size: 0 });
    assert.deepEqual(covered(r), [[c, c]], `dot on ${side}`);
  }
  const byDefault = Raster.createRaster(64, 64);
  Raster.drawShape(byDefault, 'cross', WHITE, { size: null });
  assert.deepEqual(Array.from(byDefault.data), Array.from(shape('cross', 10, 1, 0).data));
});
