'use strict';
// The page's shapes against the native draw_shape: every entry of the
// fixture that the native suite generates (and keeps in sync) is drawn again
// here and must give the same bytes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const Raster = require('../../../frontend/shared/raster.js');
const { skipWithout } = require('../native.js');

const fixturePath = path.resolve(__dirname, '../../fixtures/shapes.json');

// The fixture writes colours as the native colour text, "#rrggbbaa".
function colourOf(text) {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  if (!match) throw new Error(`unexpected colour ${JSON.stringify(text)}`);
  return match.slice(1).map((hex) => parseInt(hex, 16));
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) return i;
  }
  return -1;
}

test('shapes match the native drawing byte for byte', {
  skip: skipWithout(fixturePath, 'native shape fixture'),
}, () => {
  const entries = JSON.parse(fs.readFileSync(fixturePath, 'utf8'));
  assert.ok(Array.isArray(entries) && entries.length > 0, 'the fixture lists shapes');
  for (const e of entries) {
    const label = `${e.shape} ${e.width}x${e.height} size ${e.size} thickness ${e.thickness} gap ${e.gap}`;
    const raster = Raster.createRaster(e.width, e.height);
    Raster.drawShape(raster, e.shape, colourOf(e.color), { size: e.size, thickness: e.thickness, gap: e.gap });
    const native = Buffer.from(e.pixels, 'base64');
    assert.equal(native.length, e.width * e.height * 4, `${label}: fixture size`);
    const at = firstDifference(raster.data, native);
    if (at >= 0) {
      const pixel = at >> 2;
      assert.fail(`${label}: pixel (${pixel % e.width}, ${Math.floor(pixel / e.width)}) ` +
        `is ${Array.from(raster.data.subarray(pixel * 4, pixel * 4 + 4))}, ` +
        `native ${Array.from(native.subarray(pixel * 4, pixel * 4 + 4))}`);
    }
  }
});
