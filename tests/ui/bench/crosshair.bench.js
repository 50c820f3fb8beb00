'use strict';
// Timings of the settings page in Chromium, printed, never judged:
//  - crosshair composition at thickness 12 for 64², 256² and 512² art, the
//    page's dilation beside the plain disc search (bytes compared);
//  - a state:changed from its arrival to rendered, with the 24 built-ins and
//    with a 200-frame 256×256 profile added.
// Run: npm --prefix tests/ui run bench
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const { startSession, loadState } = require('../harness.js');

// The committed built-in pictures (the folder moved once; either is fine).
const BUILTIN_PICTURES = ['core/builtin/pictures', 'core/store/builtin']
  .map((dir) => path.resolve(__dirname, '../../..', dir)).find((dir) => fs.existsSync(dir));
const SIDES = [64, 256, 512];
const THICKNESS = 12;

// Crosshair-like art of a side: a cross with a gap, a ring and a dot, as
// the ten built-in shapes draw them, scaled to the side.
function composeTimings(page, side, runs) {
  return page.evaluate(([s, t, n]) => {
    const art = Raster.createRaster(s, s);
    const white = [255, 255, 255, 255];
    Raster.drawShape(art, 'cross', white, { size: s * 0.4, thickness: Math.max(1, s / 32), gap: s / 8 });
    Raster.drawShape(art, 'circle', [0, 255, 0, 200], { size: s * 0.3, thickness: Math.max(1, s / 64) });
    Raster.drawShape(art, 'dot', white, { size: Math.max(1, s / 64) });
    const profile = { id: 'b', name: 'b', width: s, height: s, pixels: Raster.rasterToBase64(art), animation: null };
    const time = (fn) => {
      const list = [];
      let out;
      for (let i = 0; i < n; i++) {
        const t0 = performance.now();
        out = fn();
        list.push(performance.now() - t0);
      }
      list.sort((a, b) => a - b);
      return { ms: `${list[0].toFixed(1)} / ${list[Math.floor(n / 2)].toFixed(1)}`, out };
    };
    const fast = time(() => App.dilateRaster(art, t));
    const plain = time(() => DilationReference.plainDilate(art, t));
    const whole = time(() => App.composeCrosshair(profile, { thickness: t, outline: true, gap: 4, colorMask: '#ff0000' }));
    let same = fast.out.data.length === plain.out.data.length;
    for (let i = 0; same && i < fast.out.data.length; i++) same = fast.out.data[i] === plain.out.data[i];
    return { fast: fast.ms, plain: plain.ms, whole: whole.ms, same };
  }, [side, THICKNESS, runs]);
}

// The 24 built-ins as the store holds them: ten drawn 64×64 shapes and the
// fourteen pictures, decoded by the browser.
async function builtinProfiles(page) {
  const pictures = fs.readdirSync(BUILTIN_PICTURES).filter((f) => f.endsWith('.png')).sort()
    .map((f) => ({ name: f, url: `data:image/png;base64,${fs.readFileSync(path.join(BUILTIN_PICTURES, f)).toString('base64')}` }));
  return page.evaluate(async (list) => {
    const profiles = Raster.SHAPES.map((shape, i) => {
      const r = Raster.createRaster(64, 64);
      Raster.drawShape(r, shape.id, [255, 255, 255, 255], { size: 10, thickness: 2, gap: 4 });
      return { id: `shape-${i}`, name: shape.name, width: 64, height: 64, pixels: Raster.rasterToBase64(r),
        animation: null, favorite: false, createdAt: 0, updatedAt: 0 };
    });
    for (const { name, url } of list) {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0);
      const data = ctx.getImageData(0, 0, image.width, image.height).data;
      profiles.push({ id: name, name, width: image.width, height: image.height, pixels: Raster.bytesToBase64(data),
        animation: null, favorite: false, createdAt: 0, updatedAt: 0 });
    }
    return profiles;
  }, pictures);
}

// From the handler's call to the end of its rendering, and on to the next frame.
function snapshotTimings(page, runs) {
  return page.evaluate(async (n) => {
    const [handler] = Array.from(window.__pexlorMock.listeners.get('state:changed'));
    const sync = [];
    const frame = [];
    const text = (l) => { const v = [...l].sort((a, b) => a - b); return `${v[0].toFixed(2)} / ${v[Math.floor(v.length / 2)].toFixed(2)}`; };
    for (let i = 0; i < n; i++) {
      const payload = window.benchSnapshot;
      payload.settings.thickness = i % 2 ? 6 : 12;
      const t0 = performance.now();
      handler({ event: 'state:changed', payload });
      sync.push(performance.now() - t0);
      await new Promise((r) => requestAnimationFrame(() => r()));
      frame.push(performance.now() - t0);
    }
    return { sync: text(sync), frame: text(frame) };
  }, runs);
}

async function main() {
  const session = await startSession();
  const s = await session.open('/index.html');
  try {
    await s.page.waitForFunction(() => window.App && App.state.settings.theme !== undefined);
    await s.page.addScriptTag({ url: '/test-pages/dilation-reference.js' });
    await s.page.evaluate(() => App.switchView('crosshair'));

    console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.log(`composition, thickness ${THICKNESS}, best / median ms (Chromium ${await s.page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)[0])})`);
    console.log('side   page dilation   plain dilation   whole composition   bytes identical');
    for (const side of SIDES) {
      const runs = side >= 512 ? 5 : 11;
      const t = await composeTimings(s.page, side, runs);
      console.log(`${String(side).padEnd(6)} ${t.fast.padStart(15)} ${t.plain.padStart(16)} ${t.whole.padStart(19)}   ${t.same ? 'yes' : 'NO'}`);
    }

    const builtins = await builtinProfiles(s.page);
    const base = loadState();
    await s.page.evaluate(([state, profiles]) => {
      window.benchSnapshot = { ...state, profiles, activeProfileId: profiles[0].id,
        settings: { ...state.settings, outline: true, gap: 2, dynamicEnabled: true } };
    }, [base, builtins]);
    const plain = await snapshotTimings(s.page, 15);
    console.log(`state:changed with the ${builtins.length} built-ins: ${plain.sync} ms rendered, ${plain.frame} ms to the next frame (best / median)`);

    await s.page.evaluate(() => {
      const side = 256;
      const frames = [];
      for (let f = 0; f < 200; f++) {
        const r = Raster.createRaster(side, side);
        Raster.drawShape(r, 'circle', [255, 255, 255, 255], { size: 20 + (f % 60), thickness: 3 });
        frames.push({ pixels: Raster.rasterToBase64(r), delay: 40 });
      }
      const gif = { id: 'gif', name: 'gif', width: side, height: side, pixels: frames[0].pixels,
        animation: { frames }, favorite: false, createdAt: 0, updatedAt: 0 };
      window.benchSnapshot.profiles = [...window.benchSnapshot.profiles, gif];
    });
    const withGif = await snapshotTimings(s.page, 7);
    console.log(`state:changed with a 200-frame 256×256 profile added: ${withGif.sync} ms rendered, ${withGif.frame} ms to the next frame (best / median)`);
    const parse = await s.page.evaluate(() => {
      const text = JSON.stringify(window.benchSnapshot);
      const list = [];
      for (let i = 0; i < 3; i++) {
        const t0 = performance.now();
        JSON.parse(text);
        list.push(performance.now() - t0);
      }
      return { mb: text.length / 1e6, ms: Math.min(...list) };
    });
    console.log(`  that snapshot is ${parse.mb.toFixed(1)} MB of JSON; the page API's JSON.parse of it takes ${parse.ms.toFixed(0)} ms (best of 3), before arrival`);
    await s.page.evaluate(() => { window.benchSnapshot.activeProfileId = 'gif'; });
    const gifActive = await snapshotTimings(s.page, 7);
    console.log(`  and with it active: ${gifActive.sync} ms rendered`);
    if (s.problems.length) console.log(`page problems: ${s.problems.join('; ')}`);
  } finally {
    await s.close();
    await session.stop();
  }
}

module.exports = { builtinProfiles };

if (require.main === module) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
