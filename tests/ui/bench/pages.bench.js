'use strict';
// Timings of the Magnifier, Status and Home pages in Chromium, printed, never
// judged:
//  - the magnifier scene (a PNG of the whole stage) for a 1180 × 780 stage;
//  - slider drags (lens zoom, status text size and opacity): inputs against
//    label writes and preview redraws within one animation frame;
//  - one status:metrics event, from the handler's call to rendered;
//  - Home.render with the 24 built-ins, and with a 512 × 512 active
//    crosshair at thickness 12.
// Run: npm --prefix tests/ui run bench:pages
const os = require('node:os');
const { startSession, loadState } = require('../harness.js');
const { builtinProfiles } = require('./crosshair.bench.js');

const text = (list) => {
  const v = [...list].sort((a, b) => a - b);
  return `${v[0].toFixed(2)} / ${v[Math.floor(v.length / 2)].toFixed(2)}`;
};

function sceneTimings(page, runs) {
  return page.evaluate(async (n) => {
    App.switchView('magnifier');
    const scene = document.getElementById('magnifier-scene');
    Object.assign(scene.style, { inset: 'auto', left: '0', top: '0', width: '1180px', height: '780px' });
    const times = [];
    let bytes = 0;
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      App.switchView('magnifier');
      times.push(performance.now() - t0);
      bytes = scene.style.backgroundImage.length;
    }
    const box = scene.getBoundingClientRect();
    return { times, bytes, w: box.width, h: box.height };
  }, runs);
}

// Many inputs inside one frame: how often the label and the preview change.
function dragInOneFrame(page, id, values, previewProbe) {
  return page.evaluate(async ([i, list, probe]) => {
    const slider = document.getElementById(i);
    const label = document.getElementById(`${i}-value`);
    const target = document.getElementById(probe.id);
    let labels = 0;
    let redraws = 0;
    new MutationObserver((m) => { labels += m.length; }).observe(label, { childList: true, characterData: true, subtree: true });
    // One callback per task that touched the preview: one redraw.
    new MutationObserver((m) => { if (m.some((r) => r.attributeName === probe.attribute)) redraws++; })
      .observe(target, { attributes: true, subtree: probe.subtree });
    await new Promise((r) => requestAnimationFrame(r));
    let longest = 0;
    for (const v of list) {
      const t0 = performance.now();
      slider.value = String(v);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      longest = Math.max(longest, performance.now() - t0);
    }
    await Promise.resolve();
    const labelsAtOnce = labels;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return { inputs: list.length, labelsAtOnce, redraws, longest };
  }, [id, values, previewProbe]);
}

async function main() {
  const session = await startSession();
  const s = await session.open('/index.html', { viewport: { width: 1600, height: 1000 } });
  try {
    await s.page.waitForFunction(() => window.App && App.state.settings.theme !== undefined);
    console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);

    const scene = await sceneTimings(s.page, 15);
    console.log(`magnifier scene ${scene.w} × ${scene.h}: ${text(scene.times)} ms per PNG encode and placement (best / median), ${(scene.bytes / 1024).toFixed(0)} KiB data URL`);

    const zoom = await dragInOneFrame(s.page, 'magnifier-zoom', [2.1, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5],
      { id: 'magnifier-lens', attribute: 'style', subtree: false });
    console.log(`lens zoom drag: ${zoom.inputs} inputs in one frame, ${zoom.labelsAtOnce} label writes at once, ${zoom.redraws} lens placement(s) by the next frame, longest input ${zoom.longest.toFixed(2)} ms`);

    await s.page.evaluate(() => App.switchView('status'));
    for (const id of ['status-size', 'status-opacity']) {
      const values = id === 'status-size' ? [11, 12, 13, 15, 17, 19, 21, 23] : [30, 40, 50, 60, 70, 80, 90];
      const r = await dragInOneFrame(s.page, id, values, { id: 'status-mock', attribute: 'style', subtree: false });
      console.log(`${id} drag: ${r.inputs} inputs in one frame, ${r.labelsAtOnce} label writes at once, ${r.redraws} preview render(s) by the next frame, longest input ${r.longest.toFixed(2)} ms`);
    }

    const metrics = await s.page.evaluate(() => {
      const [handler] = Array.from(window.__pexlorMock.listeners.get('status:metrics'));
      App.state.settings.status = { enabled: true, showFps: true, showConnection: true, showPing: true, showLoss: true };
      const times = [];
      for (let i = 0; i < 200; i++) {
        const t0 = performance.now();
        handler({ event: 'status:metrics', payload: { fps: 100 + i, network: { online: true, pingMs: i % 150, lossPct: i % 5 } } });
        times.push(performance.now() - t0);
      }
      return times;
    });
    console.log(`one status:metrics event: ${text(metrics)} ms (best / median of 200)`);

    const builtins = await builtinProfiles(s.page);
    const base = loadState();
    await s.page.evaluate(() => App.switchView('home'));
    const homeRender = (profiles, activeProfileId, settings) => s.page.evaluate(([p, active, extra, state]) => {
      Object.assign(App.state, { profiles: p, activeProfileId: active });
      Object.assign(App.state.settings, state.settings, extra);
      // Alternating the gap makes every render compose afresh, as after a change.
      const fresh = [];
      const kept = [];
      for (let i = 0; i < 11; i++) {
        App.state.settings.gap = i % 2;
        let t0 = performance.now();
        Home.render();
        fresh.push(performance.now() - t0);
        t0 = performance.now();
        Home.render();
        kept.push(performance.now() - t0);
      }
      return { fresh, kept };
    }, [profiles, activeProfileId, settings, base]);
    const plain = await homeRender(builtins, builtins[0].id, { thickness: 0, dynamicEnabled: true });
    console.log(`Home.render with the ${builtins.length} built-ins: ${text(plain.fresh)} ms composing, ${text(plain.kept)} ms with the preview's composition kept (best / median)`);
    const big = await s.page.evaluate(() => {
      const r = Raster.createRaster(512, 512);
      Raster.drawShape(r, 'cross', [255, 255, 255, 255], { size: 200, thickness: 16, gap: 64 });
      Raster.drawShape(r, 'circle', [0, 255, 0, 200], { size: 150, thickness: 8 });
      return { id: 'big', name: 'big', width: 512, height: 512, pixels: Raster.rasterToBase64(r), animation: null };
    });
    const heavy = await homeRender([...builtins, big], 'big', { thickness: 12, dynamicEnabled: true });
    console.log(`Home.render with a 512 × 512 active crosshair at thickness 12: ${text(heavy.fresh)} ms composing, ${text(heavy.kept)} ms with the preview's composition kept (best / median)`);
    if (s.problems.length) console.log(`page problems: ${s.problems.join('; ')}`);
  } finally {
    await s.close();
    await session.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
