'use strict';
// The page's crosshair composition against the overlay's, on the fixture
// that the native suite generates (and keeps in sync): each case is composed
// again here and must give the same size, aim and bytes, except where the
// preview and the overlay's window follow different rules (leftOut below).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Composition = require('../../../frontend/shared/composition.js');
const { skipWithout } = require('../native.js');

const fixturePath = path.resolve(__dirname, '../../fixtures/compositions.json');

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) return i;
  }
  return -1;
}

function pixelAt(bytes, pixel) {
  return Array.from(bytes.subarray(pixel * 4, pixel * 4 + 4));
}

// What differs between the page's result and the native one, or null.
function mismatch(result, native) {
  if (!result) return 'the page composes nothing';
  const { raster, aim } = result;
  if (raster.width !== native.width || raster.height !== native.height) {
    return `size ${raster.width}x${raster.height}, native ${native.width}x${native.height}`;
  }
  if (aim.x !== native.aim.x || aim.y !== native.aim.y) {
    return `aim (${aim.x}, ${aim.y}), native (${native.aim.x}, ${native.aim.y})`;
  }
  const bytes = Buffer.from(native.pixels, 'base64');
  if (bytes.length !== native.width * native.height * 4) return `fixture holds ${bytes.length} bytes`;
  const at = firstDifference(raster.data, bytes);
  if (at < 0) return null;
  const pixel = at >> 2;
  return `pixel (${pixel % native.width}, ${Math.floor(pixel / native.width)}) is ${pixelAt(raster.data, pixel)}, ` +
    `native ${pixelAt(bytes, pixel)}`;
}

// Why a case is not compared, or null when both sides follow the same rules.
// In today's fixture that leaves out 11 of the 60 cases: gap 2 on dot, hole,
// lopsided and soft (alone, and with thickness 1, a mask and the outline),
// and hole under thickness 3 (with and without the outline) and 1.5. Every
// look on cross and animated, whose aims lie on pixel edges, is compared.
function leftOut(c) {
  const g = Composition.round(c.gap);
  const onPixelCentre = (v) => !Number.isInteger(v);
  if (g > 0 && g % 2 === 0 && (onPixelCentre(c.aim.x) || onPixelCentre(c.aim.y))) {
    // The window shows the pixel under the aim twice with the screen centre
    // between the copies and cuts g / 2 window pixels either side: g - 1
    // picture pixels. The preview clears every pixel the g x g square
    // around the aim touches: g + 1.
    return 'an even gap around a pixel centre';
  }
  if (c.cropped) {
    // The window is sized around the art as received, so thickness can grow
    // it past the window's edge, where the overlay drops it; the preview
    // shows the whole picture.
    return 'art the window crops';
  }
  return null;
}

test('the crosshair composes as the overlay composes it wherever both follow the same rules', {
  skip: skipWithout(fixturePath, 'native composition fixture'),
}, () => {
  const fixture = JSON.parse(fs.readFileSync(fixturePath, 'utf8'));
  const pictures = new Map(fixture.pictures.map((p) => [p.name, p]));
  const failures = [];
  const compared = [];
  for (const c of fixture.compositions) {
    const picture = pictures.get(c.picture);
    assert.ok(picture, `picture ${c.picture} is in the fixture`);
    if (leftOut(c)) continue;
    const settings = {
      thickness: c.thickness, colorMask: c.colorMask, outline: c.outline, outlineColor: c.outlineColor, gap: c.gap,
    };
    const profile = { width: picture.width, height: picture.height, pixels: picture.pixels, animation: picture.animation };
    const problem = mismatch(Composition.composeCrosshair(profile, settings), c);
    if (problem) failures.push(`${c.picture} ${JSON.stringify(settings)}: ${problem}`);
    compared.push(c);
  }
  assert.deepEqual(failures, []);
  // The rules above must not leave out what this comparison is for.
  for (const [what, found] of [
    ['a still picture under a colour mask', (c) => c.colorMask && !pictures.get(c.picture).animation],
    ['an animation under a colour mask', (c) => c.colorMask && pictures.get(c.picture).animation],
    ['a gap around a pixel centre', (c) => c.gap > 0 && !Number.isInteger(c.aim.x)],
    ['a gap around a pixel edge', (c) => c.gap > 0 && Number.isInteger(c.aim.x) && Number.isInteger(c.aim.y)],
    ['thickness', (c) => c.thickness > 0],
  ]) {
    assert.ok(compared.some(found), `${what} is compared`);
  }
});
