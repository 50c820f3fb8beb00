'use strict';
// Timings of the Draw and Library pages in Chromium, printed, never judged:
//  - 60 strokes on one layer of a 512 × 512 drawing with five layers: the
//    bytes the undo stack holds with shared rasters beside whole copies, and
//    the time per stroke (press to release, and to the drawn frame);
//  - a state:changed with 200 profiles of 64 × 64 and of 256 × 256, from its
//    arrival to the Library's painted frame and to its whole grid (the cards
//    below the first screen come in parts), first and repeated.
// Run: npm --prefix tests/ui run bench:draw
const os = require('node:os');
const { startSession } = require('../harness.js');

const MIB = 1024 * 1024;

function strokeScenario(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    Draw.loadRaster(Raster.createRaster(512, 512), 'bench');
    for (let i = 0; i < 4; i++) document.getElementById('draw-layer-add').click();
    await frame();
    const layers = document.querySelectorAll('.layer-row').length;
    const canvas = document.getElementById('draw-canvas');
    const rect = () => canvas.getBoundingClientRect();
    const send = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, {
      bubbles: true, button: 0, buttons: 1, pointerId: 1, clientX: rect().left + x, clientY: rect().top + y,
    }));
    const sync = [];
    const drawn = [];
    for (let s = 0; s < 60; s++) {
      const t0 = performance.now();
      const y = 20 + s * 5;
      send('pointerdown', 10, y);
      for (let m = 1; m <= 30; m++) send('pointermove', 10 + m * 10, y + (m % 3));
      send('pointerup', 310, y);
      sync.push(performance.now() - t0);
      await painted();
      drawn.push(performance.now() - t0);
    }
    const bytes = Draw.undoBytes();
    // What one whole-copy snapshot costs per stroke: every layer cloned.
    const picture = Raster.createRaster(512, 512);
    const copies = [];
    for (let i = 0; i < 20; i++) {
      const t0 = performance.now();
      for (let l = 0; l < layers; l++) Raster.clone(picture);
      copies.push(performance.now() - t0);
    }
    const stats = (l) => {
      const v = [...l].sort((a, b) => a - b);
      return `${v[Math.floor(v.length / 2)].toFixed(2)} median, ${v[v.length - 1].toFixed(2)} max`;
    };
    return { layers, bytes, whole: 60 * layers * 512 * 512 * 4, sync: stats(sync), drawn: stats(drawn), copy: stats(copies) };
  });
}

function libraryScenario(page, side, count) {
  return page.evaluate(async ([s, n]) => {
    const profiles = [];
    for (let i = 0; i < n; i++) {
      const r = Raster.createRaster(s, s);
      Raster.drawShape(r, Raster.SHAPES[i % 10].id, [255, 255, 255, 255], { size: s / 4, thickness: Math.max(1, s / 32), gap: 2 });
      profiles.push({ id: `p${i}`, name: `Profile ${i}`, width: s, height: s, pixels: Raster.rasterToBase64(r),
        animation: null, favorite: i % 7 === 0, createdAt: 1, updatedAt: 1 });
    }
    const state = window.__pexlorMock.state;
    const [handler] = Array.from(window.__pexlorMock.listeners.get('state:changed'));
    const time = async () => {
      // A fresh snapshot each time, as the host sends one.
      const payload = JSON.parse(JSON.stringify({ ...state, profiles, activeProfileId: 'p1' }));
      const t0 = performance.now();
      handler({ event: 'state:changed', payload });
      const sync = performance.now() - t0;
      // A task after the next frame's callbacks runs once that frame has been laid out and painted.
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const painted = performance.now() - t0;
      // The cards below the first screen follow in parts.
      while (document.querySelectorAll('#library-grid .library-card').length !== n) {
        if (performance.now() - t0 > 10000) throw new Error('the grid stays short');
        await new Promise((r) => setTimeout(r, 1));
      }
      return [sync, painted, performance.now() - t0];
    };
    const first = await time();
    const repeated = [];
    for (let i = 0; i < 7; i++) repeated.push(await time());
    repeated.sort((a, b) => a[0] - b[0]);
    return { first, repeated: repeated[3] };
  }, [side, count]);
}

async function main() {
  const session = await startSession();
  const s = await session.open('/index.html');
  try {
    await s.page.waitForFunction(() => window.App && App.state.settings.theme !== undefined);
    const chromium = await s.page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)[0]);
    console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}; ${chromium}`);

    await s.page.evaluate(() => App.switchView('draw'));
    const d = await strokeScenario(s.page);
    console.log(`Draw: 60 strokes of 32 pointer events on one of ${d.layers} layers, 512 × 512`);
    console.log(`  undo stack: ${(d.bytes / MIB).toFixed(1)} MiB with shared rasters; whole copies would hold ${(d.whole / MIB).toFixed(1)} MiB`);
    console.log(`  per stroke, press to release: ${d.sync} ms; to the painted frame: ${d.drawn} ms`);
    console.log(`  (a whole-copy snapshot of ${d.layers} layers alone: ${d.copy} ms)`);

    await s.page.evaluate(() => App.switchView('library'));
    for (const side of [64, 256]) {
      const l = await libraryScenario(s.page, side, 200);
      console.log(`Library: state:changed with 200 profiles of ${side} × ${side}: first ${l.first[0].toFixed(1)} ms rendered `
        + `(${l.first[1].toFixed(1)} to the painted frame, ${l.first[2].toFixed(1)} to the whole grid), `
        + `repeated ${l.repeated[0].toFixed(1)} ms (${l.repeated[1].toFixed(1)}, ${l.repeated[2].toFixed(1)}) median of 7`);
    }
    if (s.problems.length) console.log(`page problems: ${s.problems.join('; ')}`);
  } finally {
    await s.close();
    await session.stop();
  }
}

module.exports = { strokeScenario };

if (require.main === module) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
