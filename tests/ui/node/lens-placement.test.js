'use strict';
// Where the Magnifier page's preview lens sits and which part of the scene
// it shows, magnified about its centre.
const test = require('node:test');
const assert = require('node:assert/strict');
const Magnifier = require('../../../frontend/magnifier.js');

const base = {
  stageWidth: 800, stageHeight: 600, imageWidth: 800, imageHeight: 600,
  zoom: 2, size: 200, posX: 0.5, posY: 0.5, follow: false, pointer: null,
};

test('lens placement', () => {
  const cases = [
    // what, change, left, top, width, height, background size, background position
    ['centred', {}, [300, 200, 200, 200], [1600, 1200], [-700, -500]],
    ['a zoom below 1 is shown as 1', { zoom: 0.25 }, [300, 200, 200, 200], [800, 600], [-300, -200]],
    ['clamped into the stage', { posX: 0, posY: 1 }, [0, 400, 200, 200], [1600, 1200], [-100, -900]],
    ['larger than the stage: as large and centred', { size: 1000 }, [0, 0, 800, 600], [1600, 1200], [-400, -300]],
    ['following without a pointer sits at its position', { follow: true, posX: 0.25 }, [100, 200, 200, 200], [1600, 1200], [-300, -500]],
    ['following the pointer', { follow: true, posX: 0.25, pointer: { x: 700, y: 150 } }, [600, 50, 200, 200], [1600, 1200], [-1300, -200]],
    ['a pointer without following is ignored', { pointer: { x: 700, y: 150 } }, [300, 200, 200, 200], [1600, 1200], [-700, -500]],
    // A 400 × 400 image covers an 800 × 600 stage at 2×: 800 × 800, 100 above the stage.
    ['cover fit', { imageWidth: 400, imageHeight: 400 }, [300, 200, 200, 200], [1600, 1600], [-700, -700]],
  ];
  for (const [what, change, box, size, position] of cases) {
    const p = Magnifier.lensPlacement({ ...base, ...change });
    assert.deepEqual([[p.left, p.top, p.width, p.height], [p.backgroundWidth, p.backgroundHeight], [p.backgroundX, p.backgroundY]],
      [box, size, position], what);
  }
});
