'use strict';
// Timings of the Cursor and Binds pages in Chromium, printed, never judged:
//  - a 2-second slider drag on each page, input events every 4 ms: how many
//    labels were current at once, frames drawn, and preview redraws;
//  - the same "Text size" drag on the Binds page with 10 image binds and
//    every settings_update answered by a snapshot: bind_preview calls and
//    main-thread time per snapshot, beside 10 text binds.
// Run: npm --prefix tests/ui run bench:cursor-binds
const os = require('node:os');
const zlib = require('node:zlib');
const { startSession } = require('../harness.js');
const { snapshot } = require('../app-page.js');

// A 128 × 128 PNG with some noise, so the data URL has a realistic size.
function picture() {
  const side = 128;
  const rows = [];
  for (let y = 0; y < side; y++) {
    const row = Buffer.alloc(1 + side * 4);
    for (let x = 0; x < side; x++) row.writeUInt32BE(((x * 7919 + y * 104729) * 2654435761) >>> 0, 1 + x * 4);
    rows.push(row);
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

// Drags a slider for two seconds, one input event every 4 ms; counts the
// labels that were current right after their event, frames and redraws.
// `watch` names the preview's nodes whose changes make one redraw.
function dragScenario(page, { slider, label, observe, watch, values, expected }) {
  return page.evaluate(async ([sliderId, labelId, observeId, watchOptions, list, expectedSource]) => {
    const expectedLabel = new Function('v', `return ${expectedSource};`);
    let redraws = 0;
    const observer = new MutationObserver(() => { redraws += 1; });
    observer.observe(document.getElementById(observeId), watchOptions);
    let frames = 0;
    let running = true;
    const tick = () => { if (running) { frames += 1; requestAnimationFrame(tick); } };
    requestAnimationFrame(tick);
    const input = document.getElementById(sliderId);
    let current = 0;
    let events = 0;
    const end = performance.now() + 2000;
    while (performance.now() < end) {
      const v = list[events % list.length];
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      if (document.getElementById(labelId).textContent === expectedLabel(Number(input.value))) current += 1;
      events += 1;
      await new Promise((r) => setTimeout(r, 4));
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    running = false;
    observer.disconnect();
    return { events, current, frames, redraws };
  }, [slider, label, observe, watch, values, expected]);
}

// The Text size drag while every settings_update brings a snapshot.
function snapshotScenario(page) {
  return page.evaluate(async () => {
    const m = window.__pexlorMock;
    const times = [];
    m.answer('settings_update', (args, state) => {
      state.settings = { ...state.settings, ...args.partial };
      const t0 = performance.now();
      m.emit('state:changed', state);
      times.push(performance.now() - t0);
      return state.settings;
    });
    const previewsBefore = m.calls.filter((c) => c.command === 'bind_preview').length;
    const input = document.getElementById('binds-text-size');
    const end = performance.now() + 2000;
    let v = 1;
    while (performance.now() < end) {
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      v = v % 256 + 1;
      await new Promise((r) => setTimeout(r, 4));
    }
    await new Promise((r) => setTimeout(r, 200));
    const sorted = [...times].sort((a, b) => a - b);
    return {
      snapshots: times.length,
      previews: m.calls.filter((c) => c.command === 'bind_preview').length - previewsBefore,
      median: sorted[Math.floor(sorted.length / 2)] || 0,
      max: sorted[sorted.length - 1] || 0,
      total: times.reduce((a, b) => a + b, 0),
    };
  });
}

function imageBind(i, kind) {
  return { id: `b${i}`, name: `Bind ${i}`, kind, hotkey: '', favorite: false, createdAt: 1, updatedAt: 1,
    text: kind === 'text' ? `Text ${i}` : '', color: null, textSize: 0, asset: kind === 'image' ? `a${i}.png` : null,
    width: 128, height: 128, animated: false, scale: 0, volume: 0, durationMs: 0 };
}

async function main() {
  const session = await startSession();
  const dataUrl = picture();
  const report = (name, r) => console.log(`${name}: ${r.events} input events, labels current at once ${r.current}/${r.events}, `
    + `${r.frames} frames, ${r.redraws} preview redraws`);
  try {
    console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    await session.withPage('/index.html', {}, async ({ page }) => {
      await page.waitForFunction(() => window.App && window.App.state.settings.theme !== undefined);
      await page.click('.rail-button[data-view="cursor"]');
      report('Cursor opacity drag', await dragScenario(page, {
        slider: 'cursor-opacity', label: 'cursor-opacity-value', observe: 'cursor-preview-box', watch: { attributes: true, subtree: true },
        values: Array.from({ length: 81 }, (_, i) => 20 + i), expected: '`${v}%`',
      }));
    });
    for (const kind of ['image', 'text']) {
      const binds = Array.from({ length: 10 }, (_, i) => imageBind(i, kind));
      await session.withPage('/index.html', { state: snapshot({ binds }), answers: { bind_preview: { dataUrl } } }, async ({ page }) => {
        await page.waitForFunction(() => window.App && window.App.state.settings.theme !== undefined);
        await page.click('.rail-button[data-view="binds"]');
        if (kind === 'image') {
          report('Binds text size drag', await dragScenario(page, {
            slider: 'binds-text-size', label: 'binds-text-size-value', observe: 'binds-preview-item', watch: { childList: true },
            values: Array.from({ length: 256 }, (_, i) => i + 1), expected: '`${v} px`',
          }));
        }
        const r = await snapshotScenario(page);
        console.log(`Binds text size drag, a snapshot per update, 10 ${kind} binds: ${r.snapshots} snapshots, `
          + `${r.previews} bind_preview calls (${(r.previews / Math.max(1, r.snapshots)).toFixed(1)} per snapshot), `
          + `main thread per snapshot ${r.median.toFixed(2)} ms median, ${r.max.toFixed(2)} ms max, ${r.total.toFixed(0)} ms in all`
          + (kind === 'image' ? `; preview data URL ${(dataUrl.length / 1024).toFixed(0)} KiB` : ''));
      });
    }
  } finally {
    await session.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
