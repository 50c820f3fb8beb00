'use strict';
// Timings of the Radar page in Chromium, printed, never judged:
//  - one preview drawing per style at 400 px with 128 bands a channel, live
//    (the radar at 16 slices × 7 bars and at the default 12 × 3) and idle;
//  - a 2-second mouse drag of the Size slider: the audio_update calls sent
//    and the main-thread time of each input (handler and full render).
// Run: npm --prefix tests/ui run bench:radar
const { startSession } = require('../harness.js');

const RUNS = 400;

function drawTimings(page) {
  return page.evaluate((runs) => {
    const canvas = document.createElement('canvas');
    canvas.width = 400;
    canvas.height = 400;
    const ctx = canvas.getContext('2d');
    const bands = (phase) => Array.from({ length: 128 }, (_, i) => -80 + 70 * Math.abs(Math.sin(i * 0.21 + phase)));
    const theme = { accent: '#5ee5bc', border: '#2b2e32', faint: '#6b8586' };
    const looks = [
      ['radar 16 × 7', { overlayStyle: 'radar', overlaySlices: 16, overlaySectorBars: 7 }],
      ['radar 12 × 3', { overlayStyle: 'radar', overlaySlices: 12, overlaySectorBars: 3 }],
      ['spectrum', { overlayStyle: 'spectrum' }],
      ['bars', { overlayStyle: 'bars' }],
    ];
    const rows = [];
    for (const [name, settings] of looks) {
      for (const live of [true, false]) {
        const times = [];
        for (let i = 0; i < runs; i++) {
          const frame = live ? { seq: i + 1, running: true, left: bands(i), right: bands(i + 1), direction: Math.sin(i) } : null;
          const t0 = performance.now();
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.clearRect(0, 0, 400, 400);
          Audio.drawAudioPreview(ctx, 400, 400, settings, frame, { theme, caption: true });
          // The drawing is only done once its pixels are.
          ctx.getImageData(200, 200, 1, 1);
          times.push(performance.now() - t0);
        }
        times.sort((a, b) => a - b);
        rows.push({ name, live, median: times[Math.floor(runs / 2)], p95: times[Math.floor(runs * 0.95)] });
      }
    }
    return rows;
  }, RUNS);
}

async function sizeDrag(page) {
  await page.click('.rail-button[data-view="audio"]');
  await page.evaluate(() => {
    window.__inputs = [];
    let start = 0;
    window.addEventListener('input', () => { start = performance.now(); }, true);
    window.addEventListener('input', () => { window.__inputs.push(performance.now() - start); });
  });
  const track = await page.$eval('#audio-size', (n) => {
    const r = n.getBoundingClientRect();
    return { x: r.x, y: r.y + r.height / 2, width: r.width };
  });
  const before = await page.evaluate(() => window.__pexlorMock.calls.filter((c) => c.command === 'audio_update').length);
  const t0 = Date.now();
  await page.mouse.move(track.x + 2, track.y);
  await page.mouse.down();
  let step = 0;
  while (Date.now() - t0 < 2000) {
    const f = (step++ % 80) / 80;
    const x = track.x + 2 + (track.width - 4) * (f < 0.5 ? 2 * f : 2 - 2 * f);
    await page.mouse.move(x, track.y);
  }
  await page.mouse.up();
  const moves = step;
  return page.evaluate(([b, m, ms]) => {
    const sent = window.__pexlorMock.calls.filter((c) => c.command === 'audio_update').length - b;
    const list = window.__inputs.slice().sort((x, y) => x - y);
    return { moves: m, ms, inputs: list.length, sent, median: list[Math.floor(list.length / 2)], max: list[list.length - 1] };
  }, [before, moves, Date.now() - t0]);
}

(async () => {
  const session = await startSession();
  try {
    await session.withPage('/index.html', async ({ page }) => {
      await page.waitForFunction(() => window.App && window.App.state.settings.theme !== undefined);
      console.log(`preview drawing at 400 px, 128 bands a channel (${RUNS} runs each, ms: median / p95):`);
      for (const row of await drawTimings(page)) {
        console.log(`  ${row.name.padEnd(13)} ${row.live ? 'live' : 'idle'}  ${row.median.toFixed(3)} / ${row.p95.toFixed(3)}`);
      }
      const drag = await sizeDrag(page);
      console.log(`size drag for ${drag.ms} ms: ${drag.moves} mouse moves, ${drag.inputs} input events, ` +
        `${drag.sent} audio_update calls; main-thread time per input ${drag.median.toFixed(2)} ms median, ${drag.max.toFixed(2)} ms max`);
    });
  } finally {
    await session.stop();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
