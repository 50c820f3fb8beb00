'use strict';
// The Library page with a large library in Chromium, printed, never judged,
// beside the anchor of one frame measured in the same page:
//  - 200 crosshairs of 256 × 256, the first with 200 frames (about 70 MB of
//    Base64), made in Node by the front end's own Raster;
//  - from the click on the rail's Library button to the first painted frame,
//    to every card's thumbnail drawn, and the longest task meanwhile;
//  - the same library arriving in a state:changed while the page is shown,
//    its ids kept and then all new;
//  - then the Draw bench's strokes to their painted frames, with that library held.
// Run: npm --prefix tests/ui run bench:library
const os = require('node:os');
const path = require('node:path');
const Raster = require(path.resolve(__dirname, '../../../frontend/shared/raster.js'));
const { startSession } = require('../harness.js');
const { strokeScenario } = require('./draw-library.bench.js');

const SIDE = 256;
const COUNT = 200;
const FRAMES = 200;

function library() {
  const white = [255, 255, 255, 255];
  const picture = (i) => {
    const r = Raster.createRaster(SIDE, SIDE);
    Raster.drawShape(r, Raster.SHAPES[i % Raster.SHAPES.length].id, white,
      { size: SIDE / 4 + (i % 16), thickness: Math.max(1, SIDE / 32), gap: 2 });
    return Raster.rasterToBase64(r);
  };
  const profiles = [];
  for (let i = 0; i < COUNT; i++) {
    profiles.push({ id: `p${i}`, name: `Profile ${i}`, width: SIDE, height: SIDE, pixels: picture(i), animation: null,
      favorite: i % 7 === 0, createdAt: 1, updatedAt: 1 });
  }
  const frames = [];
  for (let f = 0; f < FRAMES; f++) frames.push({ pixels: picture(f), delay: 40 });
  profiles[0].animation = { frames };
  return profiles;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
// The longest-task entries start at 50 ms: none means no task was longer.
const longest = (ms) => (ms > 0 ? `${ms.toFixed(0)} ms` : 'none over 50 ms');
// The goals beside ours: first painted frame, every thumbnail, longest task.
const GOALS = 'goals: first frame ≤ 250 ms, all thumbnails ≤ 1,000 ms, no task over 50 ms';

// In the page: watches long tasks and times a change until its first painted
// frame and until every card's thumbnail is drawn.
function timeLibrary(page, how) {
  return page.evaluate(async (mode) => {
    const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    // A thumbnail still to be drawn is marked pending.
    const all = () => document.querySelectorAll('#library-grid .library-card canvas').length > 0
      && !document.querySelector('#library-grid .library-card canvas[data-pending]');
    let payload = null;
    if (mode !== 'open') {
      // A snapshot whose every profile is new, made before the clock starts;
      // 'fresh' also gives each a new id, so no card can be kept.
      const m = window.__pexlorMock;
      m.state.profiles = m.state.profiles.map((p) => ({ ...p, updatedAt: p.updatedAt + 1,
        id: mode === 'fresh' ? `${p.id.split('~')[0]}~${p.updatedAt + 1}` : p.id }));
      payload = { ...m.state, profiles: m.state.profiles.map((p) => ({ ...p })) };
    }
    const t0 = performance.now();
    if (mode === 'open') {
      document.querySelector('.rail-button[data-view="library"]').click();
    } else {
      for (const handler of window.__pexlorMock.listeners.get('state:changed')) handler({ event: 'state:changed', payload });
    }
    const sync = performance.now() - t0;
    await painted();
    const first = performance.now() - t0;
    while (!all()) {
      await new Promise((r) => setTimeout(r, 5));
      if (performance.now() - t0 > 60000) throw new Error('the thumbnails were never all drawn');
    }
    const thumbnails = performance.now() - t0;
    await painted();
    observer.disconnect();
    const cards = document.querySelectorAll('#library-grid .library-card').length;
    return { sync, first, thumbnails, cards, longest: Math.max(0, ...tasks), over50: tasks.filter((d) => d > 50).length };
  }, how);
}

// The longest task of the page switching between two light pages with the
// default state: what the machine itself makes of a switch, beside which the
// Library's longest task is read.
function lightSwitches(page) {
  return page.evaluate(async () => {
    const tasks = [];
    const observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); });
    observer.observe({ type: 'longtask' });
    for (let i = 0; i < 10; i++) {
      document.querySelector(`.rail-button[data-view="${i % 2 ? 'home' : 'settings'}"]`).click();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    await new Promise((r) => setTimeout(r, 200));
    observer.disconnect();
    return Math.max(0, ...tasks);
  });
}

// The frame interval of the idle page: the anchor.
function frameInterval(page) {
  return page.evaluate(async () => {
    const times = [];
    for (let i = 0; i < 31; i++) times.push(await new Promise((r) => requestAnimationFrame(r)));
    const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
    return gaps[Math.floor(gaps.length / 2)];
  });
}

// The scenario on one page; the harness fails it on any page problem.
async function run(s) {
  const profiles = library();
  const megabytes = profiles.reduce((n, p) => n + p.pixels.length
    + (p.animation ? p.animation.frames.reduce((m, f) => m + f.pixels.length, 0) : 0), 0) / 1e6;
  await s.page.waitForFunction(() => window.App && App.state.settings.theme !== undefined);
  const chromium = await s.page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)[0]);
  console.log(`machine: ${os.cpus().length} cores, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}; ${chromium}`);
  const light = await lightSwitches(s.page);
  console.log(`longest task of ten switches between the Home and Settings pages, default state (the anchor of the longest tasks below): ${light.toFixed(0)} ms`);
  console.log(`library: ${COUNT} crosshairs of ${SIDE} × ${SIDE}, one with ${FRAMES} frames, ${megabytes.toFixed(1)} MB of Base64`);
  // The library arrives while another page is shown, as after start-up;
  // handed over in pieces, since one message of that size closes the page.
  await s.page.evaluate(() => { window.__benchProfiles = []; });
  for (const p of profiles) {
    const frames = p.animation ? p.animation.frames : null;
    await s.page.evaluate((one) => { window.__benchProfiles.push(one); }, { ...p, animation: frames ? { frames: [] } : null });
    for (let f = 0; frames && f < frames.length; f += 20) {
      await s.page.evaluate((part) => { window.__benchProfiles.at(-1).animation.frames.push(...part); }, frames.slice(f, f + 20));
    }
  }
  await s.page.evaluate(() => {
    const m = window.__pexlorMock;
    m.state.profiles = window.__benchProfiles;
    delete window.__benchProfiles;
    m.state.activeProfileId = m.state.profiles[1].id;
    m.emit('state:changed', m.state);
  });
  await s.page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
  const frame = await frameInterval(s.page);
  console.log(`one frame of the idle page (the anchor): ${frame.toFixed(1)} ms`);

  const open = await timeLibrary(s.page, 'open');
  console.log(`Library opened: first painted frame ${open.first.toFixed(1)} ms (${(open.first / frame).toFixed(1)} frames; `
    + `the click's own task ${open.sync.toFixed(1)} ms), all ${open.cards} thumbnails ${open.thumbnails.toFixed(1)} ms; `
    + `longest task ${longest(open.longest)}, ${open.over50} over 50 ms (${GOALS})`);
  const again = [];
  for (let i = 0; i < 5; i++) again.push(await timeLibrary(s.page, 'changed'));
  console.log(`state:changed with every profile new, Library shown (median of 5): first painted frame `
    + `${median(again.map((r) => r.first)).toFixed(1)} ms, all thumbnails ${median(again.map((r) => r.thumbnails)).toFixed(1)} ms; `
    + `longest task ${longest(median(again.map((r) => r.longest)))}, worst ${longest(Math.max(...again.map((r) => r.longest)))} (${GOALS})`);

  const fresh = [];
  for (let i = 0; i < 5; i++) fresh.push(await timeLibrary(s.page, 'fresh'));
  console.log(`the same with every id new, so every card is made anew (median of 5): first painted frame `
    + `${median(fresh.map((r) => r.first)).toFixed(1)} ms, all thumbnails ${median(fresh.map((r) => r.thumbnails)).toFixed(1)} ms; `
    + `longest task ${longest(median(fresh.map((r) => r.longest)))}, worst ${longest(Math.max(...fresh.map((r) => r.longest)))}`);

  await s.page.evaluate(() => App.switchView('draw'));
  const d = await strokeScenario(s.page);
  console.log(`Draw, 512 × 512 with five layers, this library held: a stroke of 32 pointer events to its painted frame `
    + `${d.drawn} ms (one frame ${frame.toFixed(1)} ms; goal ≤ 2 frames, ${(2 * frame).toFixed(1)} ms)`);
}

(async () => {
  const session = await startSession();
  try {
    await session.withPage('/index.html', run);
  } finally {
    await session.stop();
  }
})().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
