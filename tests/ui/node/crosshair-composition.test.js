'use strict';
// The crosshair as the preview composes it: aim point, dilation, colour
// mask, outline and gap, and the profile's picture itself.
const test = require('node:test');
const assert = require('node:assert/strict');
const Raster = require('../../../frontend/shared/raster.js');
const Composition = require('../../../frontend/shared/composition.js');
const { plainDilate, randomArt } = require('../pages/dilation-reference.js');

function raster(width, height, pixels = []) {
  const r = Raster.createRaster(width, height);
  for (const [x, y, colour] of pixels) Raster.setPixel(r, x, y, ...colour);
  return r;
}

function opaqueCells(r) {
  const cells = [];
  for (let y = 0; y < r.height; y++) {
    for (let x = 0; x < r.width; x++) if (r.data[(y * r.width + x) * 4 + 3] > 0) cells.push(`${x},${y}`);
  }
  return cells;
}

// Opaque pixels of `before` that `after` cleared, as "x,y".
function clearedCells(before, after) {
  const gone = new Set(opaqueCells(before));
  for (const cell of opaqueCells(after)) gone.delete(cell);
  return [...gone].sort();
}

function cellsIn(art, x0, x1, y0, y1) {
  return opaqueCells(art).filter((cell) => {
    const [x, y] = cell.split(',').map(Number);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
  }).sort();
}

function profileOf(r, extra = {}) {
  return { id: 'p', name: 'P', width: r.width, height: r.height, pixels: Raster.rasterToBase64(r), animation: null, ...extra };
}

const RED = [255, 0, 0, 255];
const BLUE = [0, 0, 255, 255];
const WHITE = [255, 255, 255, 255];

// A 64 x 64 X whose two diagonals meet at the middle pixel (32, 32), so the
// runs through it are 1 pixel each way; `wideRow` adds (31, 32), making the
// middle row's run 2 pixels wide.
function xArt(wideRow = false) {
  const r = raster(64, 64);
  for (let i = 4; i <= 60; i++) {
    Raster.setPixel(r, i, i, ...WHITE);
    Raster.setPixel(r, 64 - i, i, ...WHITE);
  }
  if (wideRow) Raster.setPixel(r, 31, 32, ...WHITE);
  return r;
}

test('dilation grows each pixel into its disc, nearest first, ties to the earlier in scan order', () => {
  const one = Composition.dilateRaster(raster(9, 9, [[4, 4, RED]]), 2);
  const cells = opaqueCells(one);
  assert.equal(cells.length, 13, 'x² + y² <= 4 holds for 13 offsets');
  for (const cell of cells) {
    const [x, y] = cell.split(',').map(Number);
    assert.ok((x - 4) ** 2 + (y - 4) ** 2 <= 4, `${cell} lies in the disc`);
    assert.deepEqual(Raster.getPixel(one, x, y), RED);
  }

  const cases = [
    // name, opaque pixels, probe, the colour it takes
    ['the pixel above beats the one below', [[4, 2, RED], [4, 6, BLUE]], [4, 4], RED],
    ['the pixel to the left beats the one to the right', [[2, 4, BLUE], [6, 4, RED]], [4, 4], BLUE],
    ['above beats left at the same distance', [[2, 4, BLUE], [4, 2, RED]], [4, 4], RED],
    ['a nearer pixel beats an earlier one', [[4, 1, RED], [5, 4, BLUE]], [4, 4], BLUE],
    ['nothing within the radius stays clear', [[0, 0, RED]], [4, 4], [0, 0, 0, 0]],
  ];
  for (const [name, pixels, [x, y], expected] of cases) {
    assert.deepEqual(Raster.getPixel(Composition.dilateRaster(raster(9, 9, pixels), 3), x, y), expected, name);
  }

  const art = raster(5, 5, [[2, 2, RED]]);
  for (const thickness of [0, -3, 0.4, NaN]) {
    assert.equal(Composition.dilateRaster(art, thickness), art, `thickness ${thickness} leaves the raster as it is`);
  }
  const stray = raster(3, 1, [[0, 0, [9, 9, 9, 0]], [2, 0, [200, 1, 1, 0]]]);
  assert.deepEqual(Array.from(Composition.dilateRaster(stray, 1).data), new Array(12).fill(0),
    'a clear pixel with nothing near ends fully transparent, whatever its colour bytes were');
});

test('dilation gives the bytes of the plain disc search on varied art', () => {
  const cases = [
    // width, height, radius, seed, share of art pixels
    [23, 17, 1, 1, 0.04],
    [31, 31, 3, 2, 0.04],
    [40, 24, 12, 3, 0.04],
    [40, 40, 12, 7, 0.6], // dense: most art has no clear neighbour
    [30, 20, 5, 8, 1], // all art: nothing to fill
    [16, 16, 40, 4, 0.04], // larger than the diagonal
    [12, 9, 70, 5, 0.04], // beyond the sorted disc
    [1, 1, 5, 6, 0.04],
  ];
  for (const [w, h, radius, seed, density] of cases) {
    const art = randomArt(w, h, seed, density);
    assert.deepEqual(Composition.dilateRaster(art, radius).data, plainDilate(art, radius).data, `${w}x${h} r${radius}`);
  }
});

test('colour mask and outline take six hex digits only', () => {
  const art = raster(3, 3, [[1, 1, [10, 20, 30, 200]]]);
  const cases = [
    // colour, valid
    ['#ABCDEF', true],
    ['abcdef', true],
    ['  #aBcDeF\t', true],
    ['#abc', false],
    ['red', false],
    ['#abcdefa', false],
    ['', false],
    [null, false],
    [0xabcdef, false],
  ];
  for (const [colour, valid] of cases) {
    const masked = Composition.applyColorMask(art, colour);
    assert.deepEqual(Raster.getPixel(masked, 1, 1), valid ? [0xab, 0xcd, 0xef, 200] : [10, 20, 30, 200],
      `mask ${JSON.stringify(colour)}`);
    assert.deepEqual(Raster.getPixel(masked, 0, 0), [0, 0, 0, 0], 'clear pixels stay clear');
    const outlined = Composition.outlineRaster(art, colour);
    assert.equal(outlined.margin, valid ? 1 : 0, `outline ${JSON.stringify(colour)}`);
    assert.equal(outlined.raster.width, valid ? 5 : 3);
  }
  assert.deepEqual(Raster.getPixel(art, 1, 1), [10, 20, 30, 200], 'the input is never changed');
});

test('the outline is a rim around the art that shows through its translucent pixels', () => {
  const { raster: out, margin } = Composition.outlineRaster(raster(1, 1, [[0, 0, [10, 20, 30, 128]]]), '#000000');
  assert.equal(margin, 1);
  assert.deepEqual([out.width, out.height], [3, 3]);
  assert.deepEqual(Raster.getPixel(out, 1, 1), [7, 13, 20, 192], 'art over its own rim');
  for (const [x, y] of [[0, 0], [1, 0], [2, 2], [0, 1]]) assert.deepEqual(Raster.getPixel(out, x, y), [0, 0, 0, 128]);

  const solid = Composition.outlineRaster(raster(1, 1, [[0, 0, RED]]), '#00ff00').raster;
  assert.deepEqual(Raster.getPixel(solid, 1, 1), RED, 'opaque art hides the rim');
  assert.deepEqual(Raster.getPixel(solid, 2, 1), [0, 255, 0, 255]);
});

test('aim point and gap follow the art at the middle', () => {
  const hole = raster(20, 20);
  Raster.fillRect(hole, 0, 10, 7, 1, RED);
  Raster.fillRect(hole, 13, 10, 7, 1, RED);
  Raster.fillRect(hole, 10, 0, 1, 7, RED);
  Raster.fillRect(hole, 10, 13, 1, 7, RED);
  const openMiddle = raster(20, 20);
  Raster.fillRect(openMiddle, 0, 10, 2, 1, RED);
  Raster.fillRect(openMiddle, 10, 0, 1, 2, RED);

  const cases = [
    // name, art, aim, baked gap
    ['1-pixel runs aim at the middle pixel centre', xArt(), { x: 32.5, y: 32.5 }, null],
    ['a 2-pixel run aims at its boundary', xArt(true), { x: 32, y: 32.5 }, null],
    ['a 6-pixel hole is a baked gap and the aim', hole, { x: 10, y: 10 }, [7, 12, 7, 12]],
    ['an open middle wider than half is no gap', openMiddle, { x: 10.5, y: 10.5 }, null],
  ];
  for (const [name, art, aim, gap] of cases) {
    assert.deepEqual(Composition.aimCenter(art), aim, name);
    assert.deepEqual(Composition.centralGap(art), gap, name);
  }
  assert.deepEqual(Composition.gapCenter(hole), { x: 10.5, y: 10.5 }, 'the gap centre of a hole is the middle pixel');

  const punched = (art, gap) => clearedCells(art, Composition.punchGapRaster(art, gap, Composition.aimCenter(art)));
  assert.deepEqual(punched(xArt(), 4), cellsIn(xArt(), 30, 34, 30, 34), 'gap 4 at (32.5, 32.5) clears 30..34 both ways');
  assert.deepEqual(punched(xArt(true), 4), cellsIn(xArt(true), 30, 33, 30, 34), 'at x 32.0 columns 30..33');
  assert.deepEqual(opaqueCells(Composition.punchGapRaster(xArt(), 200, { x: 32.5, y: 32.5 })), [], 'a gap past the edges clears all');
});

// [x0, x1, y0, y1] of the clear pixels of `r`, inclusive, or null when there
// are none; throws when they do not fill that box.
function clearBox(r) {
  let box = null;
  let clear = 0;
  for (let y = 0; y < r.height; y++) {
    for (let x = 0; x < r.width; x++) {
      if (r.data[(y * r.width + x) * 4 + 3] > 0) continue;
      clear++;
      box = box ? [Math.min(box[0], x), Math.max(box[1], x), Math.min(box[2], y), Math.max(box[3], y)] : [x, x, y, y];
    }
  }
  if (box) assert.equal(clear, (box[1] - box[0] + 1) * (box[3] - box[2] + 1), `the clear pixels fill ${box}`);
  return box;
}

test('the gap clears every pixel its square touches, within the raster', () => {
  const solid = raster(16, 12);
  Raster.fillRect(solid, 0, 0, 16, 12, RED);
  const cases = [
    // name, gap, centre, clear box [x0, x1, y0, y1]
    ['an even side around a pixel centre clears g + 1', 4, { x: 8.5, y: 6.5 }, [6, 10, 4, 8]],
    ['an even side around a pixel edge clears g', 4, { x: 8, y: 6 }, [6, 9, 4, 7]],
    ['an odd side around a pixel centre clears g', 3, { x: 8.5, y: 6.5 }, [7, 9, 5, 7]],
    ['an odd side around a pixel edge clears g + 1', 3, { x: 8, y: 6 }, [6, 9, 4, 7]],
    ['each axis by its own centre', 4, { x: 8, y: 6.5 }, [6, 9, 4, 8]],
    ['the side is rounded first', 3.5, { x: 8.5, y: 6.5 }, [6, 10, 4, 8]],
    ['and rounded down', 2.4, { x: 8.5, y: 6.5 }, [7, 9, 5, 7]],
    ['cut at the raster edges', 6, { x: 1.5, y: 10.5 }, [0, 4, 7, 11]],
    ['larger than the raster clears it all', 40, { x: 8.5, y: 6.5 }, [0, 15, 0, 11]],
    ['without a centre, around the gap centre', 4, null, [6, 9, 4, 7]],
  ];
  for (const [name, gap, centre, box] of cases) {
    assert.deepEqual(clearBox(Composition.punchGapRaster(solid, gap, centre)), box, name);
  }
  for (const gap of [0, 0.4, -3, NaN]) {
    assert.equal(Composition.punchGapRaster(solid, gap, { x: 8.5, y: 6.5 }), solid, `gap ${gap} changes nothing`);
  }
  assert.equal(clearBox(solid), null, 'the input is never changed');
});

test('composition keeps the aim through thickness, outline and gap', () => {
  const art = xArt();
  const cases = [
    // name, settings, size, aim
    ['nothing set', {}, 64, { x: 32.5, y: 32.5 }],
    ['thickness never moves the aim', { thickness: 3 }, 64, { x: 32.5, y: 32.5 }],
    ['the outline grows the raster and moves the aim by its margin', { outline: true }, 66, { x: 33.5, y: 33.5 }],
    ['an outline colour that is no colour adds nothing', { outline: true, outlineColor: 'black' }, 64, { x: 32.5, y: 32.5 }],
  ];
  for (const [name, settings, size, aim] of cases) {
    const composed = Composition.composeCrosshair(profileOf(art), settings);
    assert.equal(composed.raster.width, size, name);
    assert.deepEqual(composed.aim, aim, name);
  }

  const outlined = Composition.composeCrosshair(profileOf(art), { outline: true }).raster;
  const gapped = Composition.composeCrosshair(profileOf(art), { outline: true, gap: 4 }).raster;
  assert.deepEqual(clearedCells(outlined, gapped), cellsIn(outlined, 31, 35, 31, 35), 'the gap is punched around the shifted aim');

  // A hole off the middle aims at (11, 11); thickness grows the art on its
  // far side right up to the picture's edge, and none of it is cut away.
  const offMiddle = raster(16, 16, [[7, 8, RED], [14, 8, RED], [8, 7, RED], [8, 14, RED]]);
  const thick = Composition.composeCrosshair(profileOf(offMiddle), { thickness: 5 });
  assert.deepEqual(thick.aim, { x: 11, y: 11 });
  assert.deepEqual(thick.raster.data, Composition.dilateRaster(offMiddle, 5).data, 'thickness alone is the dilation');
  assert.deepEqual(Raster.getPixel(thick.raster, 2, 8), RED);

  const masked = Composition.composeCrosshair(profileOf(art), { colorMask: '#ff0000' }).raster;
  assert.deepEqual(Raster.getPixel(masked, 10, 10), RED);
  const animated = Composition.composeCrosshair(profileOf(art, { animation: { frames: [{ pixels: Raster.rasterToBase64(art), delay: 100 }] } }), { colorMask: '#ff0000' }).raster;
  assert.deepEqual(Raster.getPixel(animated, 10, 10), WHITE, 'an animated crosshair keeps its colours');
  assert.equal(Composition.composeCrosshair(null, {}), null);
});

test('a profile whose pixels do not make its picture has none', () => {
  const art = raster(2, 2, [[0, 0, RED]]);
  const good = profileOf(art);
  assert.deepEqual(Composition.profileToRaster(good), { width: 2, height: 2, data: art.data });
  const cases = [
    // name, profile
    ['no profile', null],
    ['invalid Base64', { ...good, pixels: '@@not base64@@' }],
    ['too few bytes', { ...good, pixels: Raster.bytesToBase64(new Uint8Array(15)) }],
    ['too many bytes', { ...good, pixels: Raster.bytesToBase64(new Uint8Array(17)) }],
    ['no pixels', { ...good, pixels: null }],
    ['no size', { ...good, width: 0, height: 0, pixels: '' }],
    ['a fractional size', { ...good, width: 1.5 }],
  ];
  for (const [name, profile] of cases) {
    assert.equal(Composition.profileToRaster(profile), null, name);
    assert.equal(Composition.composeCrosshair(profile, { thickness: 2 }), null, name);
  }
});
