'use strict';
// The page's crosshair composition against the overlay's: every case of the
// fixture that the native suite generates (and keeps in sync) is composed
// again here and must give the same size, aim and bytes.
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

test('the crosshair composes as the overlay composes it', {
  skip: skipWithout(fixturePath, 'native composition fixture'),
}, () => {
  const fixture = JSON.parse(fs.readFileSync(fixturePath, 'utf8'));
  const pictures = new Map(fixture.pictures.map((p) => [p.name, p]));
  assert.ok(fixture.compositions.length > 0, 'the fixture lists compositions');
  const failures = [];
  for (const c of fixture.compositions) {
    const picture = pictures.get(c.picture);
    assert.ok(picture, `picture ${c.picture} is in the fixture`);
    const settings = {
      thickness: c.thickness, colorMask: c.colorMask, outline: c.outline, outlineColor: c.outlineColor, gap: c.gap,
    };
    const profile = { width: picture.width, height: picture.height, pixels: picture.pixels, animation: picture.animation };
    const problem = mismatch(Composition.composeCrosshair(profile, settings), c);
    if (problem) failures.push(`${c.picture} ${JSON.stringify(settings)}: ${problem}`);
  }
  assert.deepEqual(failures, []);
});
