// App: the settings window's shared page services (state, views, settings
// updates, dialogs, toast, hotkey recorder) and the Crosshair page. The
// crosshair composition and the throttle touch no document, so under Node
// (module.exports) the file gives just those.
(function (root) {
  'use strict';

  const Raster = root.Raster || (typeof require === 'function' ? require('./shared/raster.js') : null);

  // ---- crosshair composition ----

  const COLOUR_TEXT = /^#?([0-9a-fA-F]{6})$/;

  // [r, g, b] of a colour text ("#rrggbb", "#" optional, either case), or null.
  function parseColour(text) {
    if (typeof text !== 'string') return null;
    const match = COLOUR_TEXT.exec(text.trim());
    if (!match) return null;
    const n = parseInt(match[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  // Halves round up (1.5 -> 2, -1.5 -> -1), as the native side rounds.
  function round(v) {
    return Math.round(v) + 0;
  }

  function middle(side) {
    return round((side - 1) / 2);
  }

  function alphaAt(raster, x, y) {
    return raster.data[(y * raster.width + x) * 4 + 3];
  }

  function sameSize(raster, data) {
    return { width: raster.width, height: raster.height, data };
  }

  // [x0, x1, y0, y1] of a transparent hole at the middle pixel, or null when
  // the middle is drawn or the open run is wider than half the picture.
  function centralGap(raster) {
    const { width, height } = raster;
    if (width <= 0 || height <= 0) return null;
    const mx = middle(width);
    const my = middle(height);
    if (alphaAt(raster, mx, my) > 0) return null;
    let x0 = mx;
    let x1 = mx;
    let y0 = my;
    let y1 = my;
    while (x0 > 0 && alphaAt(raster, x0 - 1, my) === 0) x0--;
    while (x1 + 1 < width && alphaAt(raster, x1 + 1, my) === 0) x1++;
    while (y0 > 0 && alphaAt(raster, mx, y0 - 1) === 0) y0--;
    while (y1 + 1 < height && alphaAt(raster, mx, y1 + 1) === 0) y1++;
    if (x1 - x0 + 1 > width / 2 || y1 - y0 + 1 > height / 2) return null;
    return [x0, x1, y0, y1];
  }

  // One axis of the gap centre: the middle of the opaque run through the
  // middle pixel when it is within half a pixel of that pixel's centre.
  function runCentre(raster, vertical) {
    const mx = middle(raster.width);
    const my = middle(raster.height);
    const along = vertical ? my : mx;
    const limit = vertical ? raster.height : raster.width;
    const centre = along + 0.5;
    const opaque = (i) => (vertical ? alphaAt(raster, mx, i) : alphaAt(raster, i, my)) > 0;
    if (!opaque(along)) return centre;
    let lo = along;
    let hi = along;
    while (lo > 0 && opaque(lo - 1)) lo--;
    while (hi + 1 < limit && opaque(hi + 1)) hi++;
    const mid = (lo + hi + 1) / 2;
    return Math.abs(mid - centre) <= 0.5 ? mid : centre;
  }

  function gapCenter(raster) {
    if (raster.width <= 0 || raster.height <= 0) return { x: 0, y: 0 };
    return { x: runCentre(raster, false), y: runCentre(raster, true) };
  }

  function aimCenter(raster) {
    const gap = centralGap(raster);
    if (gap) return { x: (gap[0] + gap[1] + 1) / 2, y: (gap[2] + gap[3] + 1) / 2 };
    return gapCenter(raster);
  }

  // The disc's offsets in the order the plain search settles on: nearest
  // first, equals in scan order (rows from the top, each from the left).
  const discCache = new Map();
  function discOffsets(r) {
    let offsets = discCache.get(r);
    if (offsets) return offsets;
    const list = [];
    for (let dy = -r; dy <= r; dy++) {
      for (let dx = -r; dx <= r; dx++) {
        const d2 = dx * dx + dy * dy;
        if (d2 <= r * r && d2 > 0) list.push([d2, dy, dx]);
      }
    }
    list.sort((a, b) => a[0] - b[0] || a[1] - b[1] || a[2] - b[2]);
    offsets = new Int32Array(list.length * 2);
    list.forEach(([, dy, dx], i) => { offsets[i * 2] = dx; offsets[i * 2 + 1] = dy; });
    if (discCache.size > 16) discCache.clear();
    discCache.set(r, offsets);
    return offsets;
  }

  // Above this radius a sorted disc costs more to build than it saves.
  const SORTED_DISC_LIMIT = 64;

  // Each transparent pixel takes the bytes of the nearest opaque pixel within
  // radius round(thickness). Only art pixels with a clear neighbour can be
  // nearest to anything (from any other, a step towards the clear pixel is
  // nearer), so those few push their disc outwards, and each clear pixel
  // keeps the candidate earliest in the sorted disc: the plain search's pick.
  function dilateRaster(raster, thickness) {
    let r = round(thickness);
    if (!(r > 0)) return raster;
    const { width: w, height: h, data: src } = raster;
    const out = new Uint8ClampedArray(src.length);
    if (w <= 0 || h <= 0) return sameSize(raster, out);
    // Nothing lies farther away than the diagonal.
    r = Math.min(r, Math.ceil(Math.hypot(w - 1, h - 1)));
    const art = new Uint8Array(w * h);
    for (let p = 0; p < w * h; p++) art[p] = src[p * 4 + 3] > 0 ? 1 : 0;

    const edges = [];
    for (let y = 0; y < h; y++) {
      const top = Math.max(0, y - 1);
      const bottom = Math.min(h - 1, y + 1);
      for (let x = 0; x < w; x++) {
        const p = y * w + x;
        if (art[p] === 0) continue;
        const i = p * 4;
        out[i] = src[i]; out[i + 1] = src[i + 1]; out[i + 2] = src[i + 2]; out[i + 3] = src[i + 3];
        const left = Math.max(0, x - 1);
        const right = Math.min(w - 1, x + 1);
        let filled = 0;
        for (let ny = top; ny <= bottom; ny++) {
          for (let nx = left; nx <= right; nx++) filled += art[ny * w + nx];
        }
        if (filled < (bottom - top + 1) * (right - left + 1)) edges.push(p);
      }
    }
    if (edges.length === 0) return sameSize(raster, out);

    if (r > SORTED_DISC_LIMIT) return dilateByBoxScan(raster, r, out);
    const offsets = discOffsets(r);
    const NONE = 0x7fffffff;
    const rank = new Int32Array(w * h).fill(NONE);
    const from = new Int32Array(w * h);
    for (const q of edges) {
      const qx = q % w;
      const qy = (q - qx) / w;
      // Offset k points from the clear pixel p to q, so p = q - offset.
      for (let k = 0; k < offsets.length; k += 2) {
        const px = qx - offsets[k];
        const py = qy - offsets[k + 1];
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        const p = py * w + px;
        if (rank[p] > k && art[p] === 0) {
          rank[p] = k;
          from[p] = q;
        }
      }
    }
    for (let p = 0; p < w * h; p++) {
      if (rank[p] === NONE) continue;
      const i = p * 4;
      const j = from[p] * 4;
      out[i] = src[j]; out[i + 1] = src[j + 1]; out[i + 2] = src[j + 2]; out[i + 3] = src[j + 3];
    }
    return sameSize(raster, out);
  }

  // The search itself, for radii past the sorted disc: boxes with no art are
  // skipped through the opaque-pixel counts of every box from the corner.
  function dilateByBoxScan(raster, r, out) {
    const { width: w, height: h, data: src } = raster;
    const stride = w + 1;
    const counts = new Int32Array(stride * (h + 1));
    for (let y = 0; y < h; y++) {
      let row = 0;
      for (let x = 0; x < w; x++) {
        if (src[(y * w + x) * 4 + 3] > 0) row++;
        counts[(y + 1) * stride + x + 1] = counts[y * stride + x + 1] + row;
      }
    }
    const r2 = r * r;
    for (let y = 0; y < h; y++) {
      const y0 = Math.max(0, y - r);
      const y1 = Math.min(h - 1, y + r);
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        if (src[i + 3] > 0) continue;
        const x0 = Math.max(0, x - r);
        const x1 = Math.min(w - 1, x + r);
        const inBox = counts[(y1 + 1) * stride + x1 + 1] + counts[y0 * stride + x0]
          - counts[y0 * stride + x1 + 1] - counts[(y1 + 1) * stride + x0];
        if (inBox === 0) continue;
        let best = Infinity;
        let from = -1;
        for (let sy = y0; sy <= y1; sy++) {
          for (let sx = x0; sx <= x1; sx++) {
            const d2 = (sx - x) * (sx - x) + (sy - y) * (sy - y);
            if (d2 > r2 || d2 >= best) continue;
            const j = (sy * w + sx) * 4;
            if (src[j + 3] > 0) { best = d2; from = j; }
          }
        }
        if (from >= 0) {
          out[i] = src[from]; out[i + 1] = src[from + 1]; out[i + 2] = src[from + 2]; out[i + 3] = src[from + 3];
        }
      }
    }
    return sameSize(raster, out);
  }

  function applyColorMask(raster, colour) {
    const rgb = parseColour(colour);
    if (!rgb) return raster;
    const data = new Uint8ClampedArray(raster.data);
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0) { data[i] = rgb[0]; data[i + 1] = rgb[1]; data[i + 2] = rgb[2]; }
    }
    return sameSize(raster, data);
  }

  // A 1-pixel rim in the colour around the art and through its translucent
  // pixels; the picture grows by the margin on every side.
  function outlineRaster(raster, colour) {
    const rgb = parseColour(colour);
    if (!rgb) return { raster, margin: 0 };
    const { width: w, height: h, data: src } = raster;
    const W = w + 2;
    const H = h + 2;
    const mask = new Uint8Array(W * H);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const a = src[(y * w + x) * 4 + 3];
        if (a === 0) continue;
        for (let dy = 0; dy < 3; dy++) {
          for (let dx = 0; dx < 3; dx++) {
            const m = (y + dy) * W + x + dx;
            if (mask[m] < a) mask[m] = a;
          }
        }
      }
    }
    const out = new Uint8ClampedArray(W * H * 4);
    for (let m = 0; m < W * H; m++) {
      if (mask[m] === 0) continue;
      out[m * 4] = rgb[0]; out[m * 4 + 1] = rgb[1]; out[m * 4 + 2] = rgb[2]; out[m * 4 + 3] = mask[m];
    }
    // Stored rounded by hand: a clamped array would round halves to even.
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const s = (y * w + x) * 4;
        const sa = src[s + 3] / 255;
        if (!(sa > 0)) continue;
        const d = ((y + 1) * W + x + 1) * 4;
        const da = out[d + 3] / 255;
        const oa = sa + da * (1 - sa);
        for (let c = 0; c < 3; c++) out[d + c] = Math.round((src[s + c] * sa + out[d + c] * da * (1 - sa)) / oa);
        out[d + 3] = Math.round(oa * 255);
      }
    }
    return { raster: { width: W, height: H, data: out }, margin: 1 };
  }

  function punchGapRaster(raster, gap, centre) {
    const g = round(gap);
    if (!(g > 0)) return raster;
    const c = centre || gapCenter(raster);
    const half = g / 2;
    const x0 = Math.max(0, Math.floor(c.x - half));
    const x1 = Math.min(raster.width, Math.ceil(c.x + half));
    const y0 = Math.max(0, Math.floor(c.y - half));
    const y1 = Math.min(raster.height, Math.ceil(c.y + half));
    const data = new Uint8ClampedArray(raster.data);
    for (let y = y0; y < y1; y++) data.fill(0, (y * raster.width + x0) * 4, (y * raster.width + x1) * 4);
    return sameSize(raster, data);
  }

  const isSet = (v) => v !== undefined && v !== null;

  // The still picture of a profile, or null: no profile, or pixels that are
  // not Base64 of exactly width × height × 4 bytes (such a profile has no
  // picture rather than breaking whoever draws it).
  function profileToRaster(profile) {
    if (!profile || typeof profile.pixels !== 'string') return null;
    const { width, height } = profile;
    if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0) return null;
    let data;
    try {
      data = Raster.base64ToBytes(profile.pixels);
    } catch {
      return null;
    }
    if (data.length !== width * height * 4) return null;
    return { width, height, data };
  }

  // The crosshair as the overlay draws it before scaling: { raster, aim } or null.
  function composeCrosshair(profile, settings) {
    const raw = profileToRaster(profile);
    if (!raw) return null;
    const s = settings || {};
    let aim = aimCenter(raw);
    let raster = dilateRaster(raw, isSet(s.thickness) ? s.thickness : 0);
    if (!profile.animation) raster = applyColorMask(raster, s.colorMask);
    if (s.outline) {
      const outlined = outlineRaster(raster, isSet(s.outlineColor) ? s.outlineColor : '#000000');
      raster = outlined.raster;
      aim = { x: aim.x + outlined.margin, y: aim.y + outlined.margin };
    }
    raster = punchGapRaster(raster, isSet(s.gap) ? s.gap : 0, aim);
    return { raster, aim };
  }

  // ---- status panel model ----

  // The settings model's own default; a test holds the two together.
  const DEFAULT_PING_HOST = '1.1.1.1';
  const STATUS_CORNERS = ['top_left', 'top_right', 'bottom_left', 'bottom_right'];
  const PING_INTERVALS = [500, 1000, 2000, 5000];
  const PROFILE_NAME_LIMIT = 28;

  // Text that spells a number counts as one; null, booleans and objects do not.
  function clampNumber(value, lo, hi, fallback) {
    const n = typeof value === 'number' ? value
      : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
    if (!Number.isFinite(n)) return fallback;
    return Math.min(hi, Math.max(lo, round(n)));
  }

  // The status section as the pages work on it: complete and valid.
  function statusSettings(section) {
    const s = section !== null && typeof section === 'object' && !Array.isArray(section) ? section : {};
    const host = typeof s.pingHost === 'string' ? s.pingHost.trim() : '';
    const interval = clampNumber(s.pingIntervalMs, 500, 5000, 1000);
    return {
      enabled: s.enabled === true,
      compact: s.compact === true,
      textSize: clampNumber(s.textSize, 10, 24, 14),
      opacity: clampNumber(s.opacity, 20, 100, 92),
      corner: STATUS_CORNERS.includes(s.corner) ? s.corner : 'top_right',
      showAppearance: s.showAppearance !== false,
      showMagnifier: s.showMagnifier !== false,
      showRadar: s.showRadar !== false,
      showCursor: s.showCursor !== false,
      showProfile: s.showProfile !== false,
      showFps: s.showFps === true,
      showConnection: s.showConnection === true,
      showPing: s.showPing === true,
      showLoss: s.showLoss === true,
      pingHost: host === '' ? DEFAULT_PING_HOST : host,
      pingIntervalMs: PING_INTERVALS.includes(interval) ? interval : 1000,
    };
  }

  const isFiniteNumber = (v) => typeof v === 'number' && Number.isFinite(v);
  const objectOr = (v, fallback) => (v !== null && typeof v === 'object' && !Array.isArray(v) ? v : fallback);
  const MISSING = { value: '—', tone: 'muted' };

  function statusProfileName(status, profile) {
    if (!status.showProfile || !profile || typeof profile.name !== 'string' || profile.name === '') return '';
    const points = Array.from(profile.name);
    return points.length > PROFILE_NAME_LIMIT ? points.slice(0, PROFILE_NAME_LIMIT).join('') + '...' : profile.name;
  }

  // What the panel shows, from a read status section, the active profile and
  // the page state's switches and metrics.
  function statusModel(status, profile, page) {
    const p = objectOr(page, {});
    const settings = objectOr(p.settings, {});
    const audio = objectOr(p.audio, objectOr(settings.audio, {}));
    const switchRows = [
      ['Appearance', 'showAppearance', settings.overlayVisible === true],
      ['Magnifier', 'showMagnifier', p.magnifierActive === true],
      ['Radar', 'showRadar', audio.overlayEnabled === true],
      ['Cursor', 'showCursor', objectOr(settings.cursor, {}).enabled === true],
    ].filter(([, flag]) => status[flag]).map(([label, , on]) => ({ label, on }));

    const metrics = objectOr(p.statusMetrics, {});
    const network = objectOr(metrics.network, null);
    const ping = network && network.pingMs;
    const loss = network && network.lossPct;
    const metricRows = [
      ['FPS', 'showFps', () => (isFiniteNumber(metrics.fps) ? { value: String(round(metrics.fps)), tone: 'on' } : MISSING)],
      ['Connection', 'showConnection', () => {
        if (!network) return MISSING;
        return network.online === true ? { value: 'Online', tone: 'on' } : { value: 'Offline', tone: 'bad' };
      }],
      ['Ping', 'showPing', () => (isFiniteNumber(ping)
        ? { value: `${round(ping)} ms`, tone: ping < 60 ? 'on' : ping < 120 ? 'warn' : 'bad' } : MISSING)],
      ['Loss', 'showLoss', () => (isFiniteNumber(loss)
        ? { value: `${round(loss)}%`, tone: loss <= 0 ? 'on' : loss <= 3 ? 'warn' : 'bad' } : MISSING)],
    ].filter(([, flag]) => status[flag]).map(([label, , read]) => ({ label, ...read() }));

    return { profileName: statusProfileName(status, profile), switches: switchRows, metrics: metricRows };
  }

  // One-line values padded so that the figures keep their width.
  function statusCompactValue(label, value) {
    const text = String(value);
    if (label === 'FPS') return text.padStart(3);
    if (label === 'Ping') {
      const m = /^(\d+) ms$/.exec(text);
      return m ? `${m[1].padStart(3)} ms` : text.padStart(6);
    }
    if (label === 'Loss') {
      const m = /^(\d+)%$/.exec(text);
      return m ? `${m[1].padStart(3)}%` : text.padStart(4);
    }
    return text;
  }

  // ---- magnifier lens ----

  // The lens box and its background on a stage that shows the scene image
  // with a cover fit, so that the point under the lens centre stays under it.
  function lensPlacement(o) {
    const zoom = Math.max(1, o.zoom);
    const side = Math.max(1, o.size);
    const width = Math.min(side, o.stageWidth);
    const height = Math.min(side, o.stageHeight);
    const fromPointer = o.follow && o.pointer;
    const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
    const cx = clamp(fromPointer ? o.pointer.x : o.posX * o.stageWidth, width / 2, o.stageWidth - width / 2);
    const cy = clamp(fromPointer ? o.pointer.y : o.posY * o.stageHeight, height / 2, o.stageHeight - height / 2);
    const scale = Math.max(o.stageWidth / o.imageWidth, o.stageHeight / o.imageHeight);
    const shownWidth = o.imageWidth * scale;
    const shownHeight = o.imageHeight * scale;
    const offsetX = (o.stageWidth - shownWidth) / 2;
    const offsetY = (o.stageHeight - shownHeight) / 2;
    return {
      left: cx - width / 2,
      top: cy - height / 2,
      width,
      height,
      backgroundWidth: shownWidth * zoom,
      backgroundHeight: shownHeight * zoom,
      backgroundX: width / 2 - (cx - offsetX) * zoom,
      backgroundY: height / 2 - (cy - offsetY) * zoom,
    };
  }

  // ---- throttle ----

  const realClock = {
    now: () => performance.timeOrigin + performance.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
  };

  // At most one run per period: a call after a quiet period runs at once,
  // sooner ones leave their arguments for one trailing run. `merge` folds a
  // new call's arguments into those still waiting (default: the new ones).
  function createThrottle(run, periodMs, options) {
    const clock = (options && options.clock) || realClock;
    const merge = (options && options.merge) || ((waiting, next) => next);
    let lastRun = 0;
    let timer = null;
    let waiting = null;

    function trailing() {
      timer = null;
      lastRun = clock.now();
      const args = waiting;
      waiting = null;
      run(...args);
    }

    return function throttled(...args) {
      const now = clock.now();
      if (now - lastRun >= periodMs) {
        if (timer !== null) {
          clock.clearTimeout(timer);
          timer = null;
        }
        const runWith = waiting ? merge(waiting, args) : args;
        waiting = null;
        lastRun = now;
        run(...runWith);
        return;
      }
      waiting = waiting ? merge(waiting, args) : args;
      if (timer === null) timer = clock.setTimeout(trailing, lastRun + periodMs - now);
    };
  }

  // Sections the native side merges one level deep; every other key replaces.
  const SECTION_KEYS = new Set(['status', 'cursor']);
  const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  function mergePartials(waiting, next) {
    const merged = Object.assign({}, waiting);
    for (const [key, value] of Object.entries(next || {})) {
      merged[key] = SECTION_KEYS.has(key) && isPlainObject(merged[key]) && isPlainObject(value)
        ? Object.assign({}, merged[key], value)
        : value;
    }
    return merged;
  }

  const mergeArguments = (waiting, next) => [mergePartials(waiting[0], next[0])];

  const composition = {
    parseColour, aimCenter, centralGap, gapCenter, dilateRaster, applyColorMask, outlineRaster,
    punchGapRaster, profileToRaster, composeCrosshair,
  };

  if (typeof module === 'object' && module && module.exports && typeof document === 'undefined') {
    module.exports = Object.freeze({
      ...composition, createThrottle, mergePartials, mergeArguments, DEFAULT_PING_HOST, clampNumber, statusSettings,
      statusModel, statusCompactValue, lensPlacement,
    });
    return;
  }

  // ---- the page ----

  const pexlor = root.pexlor;
  const $ = (id) => document.getElementById(id);
  const LIVE_PERIOD_MS = 50;
  const TOAST_MS = 2200;

  function defaultAudioStatus() { return { running: false, apo: null }; }
  function defaultMetrics() { return { fps: null, network: null }; }

  const state = {
    profiles: [],
    binds: [],
    settings: {},
    activeProfileId: null,
    magnifierActive: false,
    cursorError: null,
    audio: null,
    audioStatus: defaultAudioStatus(),
    statusMetrics: defaultMetrics(),
  };

  const update = { available: false, version: null, status: null, received: 0 };

  function activeProfile() {
    const list = state.profiles;
    if (!Array.isArray(list) || list.length === 0) return null;
    return list.find((p) => p && p.id === state.activeProfileId) || list[0] || null;
  }

  // A page module's member, called only when both exist.
  function hook(moduleName, member, ...args) {
    const page = root[moduleName];
    if (page && typeof page[member] === 'function') page[member](...args);
  }

  // A failing step is reported but never stops the steps after it.
  function runStep(step) {
    try {
      step();
    } catch (error) {
      if (typeof root.reportError === 'function') root.reportError(error);
      else setTimeout(() => { throw error; });
    }
  }

  const settingNumber = (key, fallback) => {
    const v = state.settings[key];
    return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
  };

  function colourInputValue(text, fallback) {
    const rgb = parseColour(text);
    if (!rgb) return fallback;
    return '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('');
  }

  const hotkeyText = (hotkey) => (typeof hotkey === 'string' && hotkey !== '' ? hotkey : 'Not set');

  // ---- theme ----

  let appliedTheme = null;

  function applyTheme(theme) {
    const word = theme === 'light' ? 'light' : 'dark';
    document.documentElement.setAttribute('data-theme', word);
    const changed = appliedTheme !== null && appliedTheme !== word;
    appliedTheme = word;
    if (changed) hook('Draw', 'render');
  }

  // ---- toast ----

  let toastNode = null;
  let toastTimer = null;

  function toast(message, isError) {
    if (!toastNode) {
      toastNode = document.createElement('div');
      toastNode.className = 'toast';
      toastNode.setAttribute('role', 'status');
      document.body.appendChild(toastNode);
    }
    toastNode.textContent = message === undefined || message === null ? '' : String(message);
    toastNode.classList.toggle('error', Boolean(isError));
    toastNode.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toastNode.classList.remove('show'), TOAST_MS);
  }

  // The text of a rejection that carries { error }, or a bare text.
  function rejectionText(error) {
    if (error && typeof error === 'object' && typeof error.error === 'string') return error.error;
    return typeof error === 'string' ? error : '';
  }

  function sendHelp(call) {
    call().catch((error) => {
      const text = rejectionText(error);
      if (text) toast(text, true);
    });
  }

  // ---- dialogs ----

  function dialogFrame(title) {
    const overlay = document.createElement('div');
    overlay.className = 'dialog-overlay';
    const box = document.createElement('div');
    box.className = 'dialog';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    const heading = document.createElement('h2');
    heading.textContent = title === undefined || title === null ? '' : String(title);
    box.appendChild(heading);
    overlay.appendChild(box);
    return { overlay, box };
  }

  function dialogButton(text, kind) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `btn ${kind}`;
    button.textContent = text;
    return button;
  }

  function promptText(title, initial) {
    return new Promise((resolve) => {
      const { overlay, box } = dialogFrame(title);
      const input = document.createElement('input');
      input.type = 'text';
      input.className = 'dialog-input';
      input.spellcheck = false;
      input.value = initial === undefined || initial === null ? '' : String(initial);
      const cancel = dialogButton('Cancel', 'ghost');
      const save = dialogButton('Save', 'primary');
      const actions = document.createElement('div');
      actions.className = 'dialog-actions';
      actions.append(cancel, save);
      box.append(input, actions);
      const settle = (value) => {
        overlay.remove();
        resolve(value);
      };
      save.addEventListener('click', () => settle(input.value.trim()));
      cancel.addEventListener('click', () => settle(null));
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); settle(input.value.trim()); }
        if (e.key === 'Escape') { e.preventDefault(); settle(null); }
      });
      // A click beside the box does nothing, not even take the focus away.
      overlay.addEventListener('mousedown', (e) => { if (e.target === overlay) e.preventDefault(); });
      document.body.appendChild(overlay);
      input.focus();
      input.select();
    });
  }

  function confirmText(title, message, confirmLabel) {
    return new Promise((resolve) => {
      const { overlay, box } = dialogFrame(title);
      const text = document.createElement('p');
      text.className = 'dialog-message';
      text.textContent = message === undefined || message === null ? '' : String(message);
      const cancel = dialogButton('Cancel', 'ghost');
      const confirm = dialogButton(confirmLabel ? String(confirmLabel) : 'Delete', 'danger');
      const actions = document.createElement('div');
      actions.className = 'dialog-actions';
      actions.append(cancel, confirm);
      box.append(text, actions);
      const settle = (value) => {
        overlay.remove();
        resolve(value);
      };
      confirm.addEventListener('click', () => settle(true));
      cancel.addEventListener('click', () => settle(false));
      overlay.addEventListener('click', (e) => { if (e.target === overlay) settle(false); });
      document.body.appendChild(overlay);
      cancel.focus();
    });
  }

  // A message with one "OK" button; resolves once it is closed.
  function alertText(title, message) {
    return new Promise((resolve) => {
      const { overlay, box } = dialogFrame(title);
      const text = document.createElement('p');
      text.className = 'dialog-message';
      text.textContent = message === undefined || message === null ? '' : String(message);
      const ok = dialogButton('OK', 'primary');
      const actions = document.createElement('div');
      actions.className = 'dialog-actions';
      actions.append(ok);
      box.append(text, actions);
      ok.addEventListener('click', () => {
        overlay.remove();
        resolve();
      });
      document.body.appendChild(overlay);
      ok.focus();
    });
  }

  // ---- hotkey recorder ----

  const NAMED_KEYS = {
    ' ': 'Space',
    ArrowUp: 'Up',
    ArrowDown: 'Down',
    ArrowLeft: 'Left',
    ArrowRight: 'Right',
    Enter: 'Return',
    CapsLock: 'Capslock',
    Tab: 'Tab',
    Backspace: 'Backspace',
    Delete: 'Delete',
    Home: 'Home',
    End: 'End',
    PageUp: 'PageUp',
    PageDown: 'PageDown',
    Insert: 'Insert',
    PrintScreen: 'PrintScreen',
  };

  // The key as the accelerator names it, from the character the press gives.
  function acceleratorKey(key) {
    if (Object.prototype.hasOwnProperty.call(NAMED_KEYS, key)) return NAMED_KEYS[key];
    if (/^[A-Za-z0-9]$/.test(key)) return key.toUpperCase();
    if (/^F[0-9]{1,2}$/.test(key)) return key;
    return null;
  }

  function accelerator(e) {
    const name = acceleratorKey(e.key);
    if (name === null) return null;
    const parts = [];
    if (e.ctrlKey) parts.push('Ctrl');
    if (e.altKey) parts.push('Alt');
    if (e.shiftKey) parts.push('Shift');
    if (e.metaKey) parts.push('Super');
    parts.push(name);
    return parts.join('+');
  }

  // One recording at a time: a second would leave the first's listener and
  // text behind for good.
  let recording = null;

  function stopRecording(restore) {
    if (!recording) return;
    const { button, keptText, listener } = recording;
    recording = null;
    root.removeEventListener('keydown', listener, true);
    button.classList.remove('recording');
    if (restore) button.textContent = keptText;
  }

  function recordHotkey(button, current, onDone) {
    stopRecording(true);
    const keptText = button.textContent;
    const listener = (e) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        stopRecording(true);
        return;
      }
      const text = accelerator(e);
      if (text === null) return;
      stopRecording(false);
      button.textContent = text;
      if (typeof onDone === 'function') onDone(text);
    };
    recording = { button, keptText, listener };
    button.classList.add('recording');
    button.textContent = 'Press keys…';
    root.addEventListener('keydown', listener, true);
  }

  // ---- sending settings ----

  // After a command found the program gone: the page takes back its own
  // edit with `undo`, says so and draws the state as it was. False for any
  // other rejection.
  function takeBackWhenNotRunning(error, undo) {
    if (error !== pexlor.NOT_RUNNING) return false;
    undo();
    toast(error, true);
    renderAll();
    return true;
  }

  function updateSettings(partial) {
    const entries = Object.entries(partial || {});
    const before = entries.map(([key]) => [key, state.settings[key]]);
    for (const [key, value] of entries) state.settings[key] = value;
    pexlor.updateSettings(partial).catch((error) => takeBackWhenNotRunning(error, () => {
      for (const [key, value] of before) state.settings[key] = value;
    }));
    renderAll();
  }

  const sendLive = createThrottle((partial) => {
    pexlor.updateSettings(partial).catch(() => {});
  }, LIVE_PERIOD_MS, { merge: mergeArguments });

  function pushLive(partial) {
    sendLive(partial);
  }

  // ---- crosshair drawing ----

  function renderRasterToCanvas(raster, canvas, cssW, cssH) {
    canvas.width = raster.width;
    canvas.height = raster.height;
    if (raster.width > 0 && raster.height > 0) {
      const data = raster.data instanceof Uint8ClampedArray ? raster.data : new Uint8ClampedArray(raster.data);
      canvas.getContext('2d').putImageData(new ImageData(data, raster.width, raster.height), 0, 0);
    }
    canvas.style.width = `${Math.max(1, round(cssW))}px`;
    canvas.style.height = `${Math.max(1, round(cssH))}px`;
  }

  // One render-all composes the same crosshair for the preview and the Home
  // tile; the last result is kept while everything it was made from is equal.
  let lastComposed = { key: null, result: null };

  function compositionKey(profile) {
    const s = state.settings;
    return [profile.pixels, profile.width, profile.height, Boolean(profile.animation),
      s.thickness, s.colorMask, s.outline, s.outlineColor, s.gap];
  }

  function buildCrosshairRaster(profile) {
    if (!profile) return null;
    const key = compositionKey(profile);
    const last = lastComposed.key;
    if (last && key.every((v, i) => v === last[i])) return lastComposed.result;
    const result = composeCrosshair(profile, state.settings);
    lastComposed = { key, result };
    return result;
  }

  const PREVIEW_MAX_CSS = 800;

  function renderPreview() {
    const canvas = $('crosshair-canvas');
    if (!canvas) return;
    const composed = buildCrosshairRaster(activeProfile());
    if (!composed || composed.raster.width <= 0 || composed.raster.height <= 0) {
      canvas.width = 1;
      canvas.height = 1;
      canvas.style.width = '0px';
      canvas.style.height = '0px';
      canvas.style.transform = '';
      return;
    }
    const { raster, aim } = composed;
    const pixel = settingNumber('scale', 100) / 100;
    const w = Math.min(PREVIEW_MAX_CSS, raster.width * pixel);
    const h = Math.min(PREVIEW_MAX_CSS, raster.height * pixel);
    renderRasterToCanvas(raster, canvas, w, h);
    const dx = -(aim.x - raster.width / 2) * w / raster.width;
    const dy = -(aim.y - raster.height / 2) * h / raster.height;
    canvas.style.transform = `translate(${dx.toFixed(2)}px, ${dy.toFixed(2)}px)`;
  }

  const previewThrottle = createThrottle(() => runStep(renderPreview), LIVE_PERIOD_MS);

  // ---- crosshair controls ----

  const percent = (v) => `${round(v * 100)}%`;
  const rounded = (unit) => (v) => `${round(v)}${unit}`;
  const plainValue = (v) => `${v}`;

  // [input id, settings key, when absent, slider -> setting, setting -> slider, label, redraws the preview]
  const CROSSHAIR_SLIDERS = [
    ['scale', 'scale', 100, (v) => v, (v) => v, (v) => `${v}%`, true],
    ['thickness', 'thickness', 0, (v) => v, (v) => v, plainValue, true],
    ['gap', 'gap', 0, (v) => v, (v) => v, plainValue, true],
    ['offset-x', 'offsetX', 0, (v) => v, (v) => v, plainValue, false],
    ['offset-y', 'offsetY', 0, (v) => v, (v) => v, plainValue, false],
    ['opacity', 'opacity', 1, (v) => v / 100, (v) => round(v * 100), percent, false],
  ];

  const DYNAMIC_SLIDERS = [
    ['dynamic-base', 'dynamicBaseRadius', 30, (v) => v, (v) => v, rounded(' px')],
    ['dynamic-max', 'dynamicMaxRadius', 90, (v) => v, (v) => v, rounded(' px')],
    ['dynamic-expand', 'dynamicExpandSpeed', 250, (v) => v, (v) => v, rounded(' px/s')],
    ['dynamic-recover', 'dynamicRecoverSpeed', 120, (v) => v, (v) => v, rounded(' px/s')],
    ['dynamic-opacity', 'dynamicOpacity', 0.85, (v) => v / 100, (v) => round(v * 100), percent],
    ['dynamic-thickness', 'dynamicThickness', 2, (v) => v, (v) => v, rounded(' px')],
  ];

  const PREVIEW_KEYS = new Set(['scale', 'thickness', 'gap', 'colorMask', 'outline', 'outlineColor']);
  const SHAPES = ['ring', 'cross', 'square'];

  const RESET_KEYS = {
    scale: 100,
    thickness: 0,
    gap: 0,
    offsetX: 0,
    offsetY: 0,
    opacity: 1,
    colorMask: null,
    outline: false,
    outlineColor: '#000000',
    dynamicEnabled: false,
    dynamicBaseRadius: 30,
    dynamicMaxRadius: 90,
    dynamicExpandSpeed: 250,
    dynamicRecoverSpeed: 120,
    dynamicOpacity: 0.85,
    dynamicColor: '#ffffff',
    dynamicThickness: 2,
    dynamicShape: 'ring',
  };

  // Offsets count any false value as 0; the rest only a missing or null one.
  function sliderSetting(key, fallback) {
    if (key === 'offsetX' || key === 'offsetY') return state.settings[key] || 0;
    const v = state.settings[key];
    return isSet(v) ? v : fallback;
  }

  function renderSliders(table) {
    for (const [id, key, fallback, , toSlider, label] of table) {
      const value = sliderSetting(key, fallback);
      const input = $(id);
      if (input) input.value = String(toSlider(value));
      const span = $(`${id}-value`);
      if (span) span.textContent = label(value);
    }
  }

  function renderSliderLabels(table) {
    for (const [id, key, fallback, , , label] of table) {
      const span = $(`${id}-value`);
      if (span) span.textContent = label(sliderSetting(key, fallback));
    }
  }

  function renderColourMask() {
    const animated = Boolean(activeProfile() && activeProfile().animation);
    const picker = $('color-mask');
    picker.disabled = animated;
    picker.value = animated ? '#000000' : colourInputValue(state.settings.colorMask, '#ffffff');
    // A mask stored while an animation is active still tints it in the game,
    // so it stays clearable.
    $('clear-color-mask').disabled = animated && !isSet(state.settings.colorMask);
    $('color-mask-hint').hidden = !animated;
  }

  function renderCrosshairPage() {
    runStep(renderPreview);
    renderSliders(CROSSHAIR_SLIDERS);
    renderColourMask();
    $('outline').checked = state.settings.outline === true;
    $('outline-color').value = colourInputValue(state.settings.outlineColor, '#000000');
  }

  function selectedShape() {
    const shape = state.settings.dynamicShape;
    return SHAPES.includes(shape) ? shape : 'ring';
  }

  function renderShapePicker() {
    const shape = selectedShape();
    for (const button of $('dynamic-shape').querySelectorAll('button[data-shape]')) {
      const on = button.dataset.shape === shape;
      button.classList.toggle('active', on);
      button.setAttribute('aria-checked', String(on));
      button.tabIndex = on ? 0 : -1;
    }
  }

  // The ring, square or cross of the dynamic ring on a box of `size` CSS
  // pixels; the Home tile draws its miniature through the same rules.
  function styleRing(node, { size, stroke, colour, shape, opacity }) {
    node.dataset.shape = shape;
    const style = node.style;
    style.width = `${size}px`;
    style.height = `${size}px`;
    style.opacity = String(opacity);
    if (shape === 'cross') {
      const bar = (direction) =>
        `linear-gradient(${direction}, ${colour} 0 25%, transparent 25% 75%, ${colour} 75% 100%)`;
      style.border = '0';
      style.borderRadius = '0';
      style.backgroundImage = `${bar('to right')}, ${bar('to bottom')}`;
      style.backgroundSize = `100% ${stroke}px, ${stroke}px 100%`;
    } else {
      style.border = `${stroke}px solid ${colour}`;
      style.borderRadius = shape === 'ring' ? '50%' : '0';
      style.backgroundImage = 'none';
      style.backgroundSize = '';
    }
  }

  function ringLook() {
    const s = state.settings;
    return {
      radius: Math.max(1, settingNumber('dynamicBaseRadius', 30)),
      stroke: Math.max(1, settingNumber('dynamicThickness', 2)),
      // Only a checked colour reaches the style: stored text could name a URL.
      colour: colourInputValue(s.dynamicColor, '#ffffff'),
      shape: selectedShape(),
      opacity: settingNumber('dynamicOpacity', 0.85),
    };
  }

  function renderRingPreview() {
    const ring = $('ring-preview');
    if (state.settings.dynamicEnabled !== true || !activeProfile()) {
      ring.hidden = true;
      return;
    }
    const look = ringLook();
    ring.hidden = false;
    styleRing(ring, { ...look, size: 2 * look.radius + look.stroke });
  }

  function renderDynamic() {
    $('dynamic-enabled').checked = state.settings.dynamicEnabled === true;
    renderSliders(DYNAMIC_SLIDERS);
    $('dynamic-color').value = colourInputValue(state.settings.dynamicColor, '#ffffff');
    renderShapePicker();
    renderRingPreview();
  }

  function renderOverlaySwitch() {
    const on = state.settings.overlayVisible === true;
    $('master-switch').classList.toggle('on', on);
    $('overlay-switch-row').setAttribute('aria-pressed', String(on));
    $('crosshair-hotkey').textContent = hotkeyText(state.settings.hotkeyToggle);
  }

  function liveChange(key, value, labels) {
    state.settings[key] = value;
    labels();
    if (PREVIEW_KEYS.has(key)) previewThrottle();
    pushLive({ [key]: value });
  }

  function wireCrosshairPage() {
    for (const [id, key, , toSetting] of CROSSHAIR_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        liveChange(key, toSetting(Number(e.target.value)), () => renderSliderLabels(CROSSHAIR_SLIDERS));
      });
    }
    $('color-mask').addEventListener('input', (e) => liveChange('colorMask', e.target.value, () => {}));
    $('outline-color').addEventListener('input', (e) => liveChange('outlineColor', e.target.value, () => {}));
    $('clear-color-mask').addEventListener('click', () => updateSettings({ colorMask: null }));
    $('outline').addEventListener('change', (e) => updateSettings({ outline: e.target.checked }));
    $('outline-color-default').addEventListener('click', () => updateSettings({ outlineColor: '#000000' }));
    $('overlay-switch-row').addEventListener('click', () => {
      pexlor.toggleOverlay().catch((error) => takeBackWhenNotRunning(error, () => {}));
    });
    $('crosshair-reset').addEventListener('click', () => updateSettings(Object.assign({}, RESET_KEYS)));
  }

  function wireDynamicRing() {
    const ringChanged = () => {
      renderSliderLabels(DYNAMIC_SLIDERS);
      runStep(renderRingPreview);
    };
    for (const [id, key, , toSetting] of DYNAMIC_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        state.settings[key] = toSetting(Number(e.target.value));
        ringChanged();
        pushLive({ [key]: state.settings[key] });
      });
    }
    $('dynamic-color').addEventListener('input', (e) => {
      state.settings.dynamicColor = e.target.value;
      ringChanged();
      pushLive({ dynamicColor: e.target.value });
    });
    $('dynamic-color-default').addEventListener('click', () => updateSettings({ dynamicColor: '#ffffff' }));
    $('dynamic-enabled').addEventListener('change', (e) => updateSettings({ dynamicEnabled: e.target.checked }));

    const picker = $('dynamic-shape');
    const select = (shape) => {
      updateSettings({ dynamicShape: shape });
      const button = picker.querySelector(`button[data-shape="${shape}"]`);
      if (button) button.focus();
    };
    picker.addEventListener('click', (e) => {
      const button = e.target.closest('button[data-shape]');
      if (button) select(button.dataset.shape);
    });
    picker.addEventListener('keydown', (e) => {
      const step = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 }[e.key];
      if (!step || !e.target.closest('button[data-shape]')) return;
      e.preventDefault();
      const at = SHAPES.indexOf(e.target.dataset.shape);
      select(SHAPES[(at + step + SHAPES.length) % SHAPES.length]);
    });
  }

  // ---- magnifier page ----

  const AUTO_SOURCE = 'auto:focused';
  const SOURCE_TIPS = {
    auto: 'Auto captures whichever window is focused when you press the magnifier hotkey. Pick a specific window '
      + 'instead to pin one. Window capture excludes the overlay, so the lens won\'t capture itself.',
    window: 'Captures the selected window. Use your game window, and make sure it is visible '
      + '(fullscreen/borderless works best).',
  };

  const MAGNIFIER_SLIDERS = [
    ['magnifier-zoom', 'magnifierZoom', 2, (v) => v, (v) => v, (v) => `${Number(v).toFixed(1)}×`],
    ['magnifier-size', 'magnifierSize', 280, (v) => v, (v) => v, rounded(' px')],
    ['magnifier-pos-x', 'magnifierPosX', 0.5, (v) => v / 100, (v) => round(v * 100), percent],
    ['magnifier-pos-y', 'magnifierPosY', 0.5, (v) => v / 100, (v) => round(v * 100), percent],
  ];

  const MAGNIFIER_RESET = {
    magnifierZoom: 2,
    magnifierSize: 280,
    magnifierPosX: 0.5,
    magnifierPosY: 0.5,
    magnifierFollowCursor: false,
    magnifierShape: 'circle',
    magnifierShowRing: true,
    magnifierRingColor: '#ffffff',
    magnifierSourceId: AUTO_SOURCE,
    magnifierSourceName: '',
  };

  const magnifier = { image: null, pointer: null, placeRequest: null, sceneRequest: null, listing: 0 };

  // Runs `fn` once on the next animation frame however often it is asked.
  function onNextFrame(slot, fn) {
    if (magnifier[slot] !== null) return;
    magnifier[slot] = requestAnimationFrame(() => {
      magnifier[slot] = null;
      runStep(fn);
    });
  }

  function renderSourceTip() {
    const value = $('magnifier-source').value;
    const tip = $('magnifier-source-tip');
    const text = !value || value === AUTO_SOURCE ? SOURCE_TIPS.auto : SOURCE_TIPS.window;
    tip.setAttribute('tip', text);
    tip.dataset.tooltip = text;
  }

  // A later listing wins over one still on its way.
  function fillMagnifierSources() {
    const ticket = ++magnifier.listing;
    return pexlor.listMagnifierSources().then((list) => list, () => []).then((list) => {
      if (ticket !== magnifier.listing) return;
      const stored = state.settings.magnifierSourceId;
      const current = typeof stored === 'string' && stored !== '' ? stored : AUTO_SOURCE;
      const select = $('magnifier-source');
      const options = [new Option('Auto', AUTO_SOURCE)];
      for (const source of Array.isArray(list) ? list : []) {
        if (!isPlainObject(source) || typeof source.id !== 'string') continue;
        const option = document.createElement('option');
        option.value = source.id;
        option.textContent = typeof source.name === 'string' ? source.name : source.id;
        options.push(option);
      }
      select.replaceChildren(...options);
      select.value = current;
      if (select.value !== current) select.value = AUTO_SOURCE;
      renderSourceTip();
    });
  }

  function chooseSource() {
    const select = $('magnifier-source');
    const auto = !select.value || select.value === AUTO_SOURCE;
    const option = select.selectedOptions[0];
    updateSettings({ magnifierSourceId: select.value || AUTO_SOURCE, magnifierSourceName: auto || !option ? '' : option.textContent });
    renderSourceTip();
  }

  function themeColour(name, fallback) {
    const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return value || fallback;
  }

  // The checkerboard scene, 1:1 with the stage, as a PNG the stage and the
  // lens both show.
  function regenerateMagnifierScene() {
    const sceneNode = $('magnifier-scene');
    const box = sceneNode.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) return;
    const w = Math.max(2, round(box.width));
    const h = Math.max(2, round(box.height));
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = themeColour('--bg-2', '#1b1d20');
    ctx.fillRect(0, 0, w, h);
    ctx.fillStyle = themeColour('--bg-3', '#24262a');
    for (let row = 0; row * 10 < h; row++) {
      for (let col = row % 2; col * 10 < w; col += 2) ctx.fillRect(col * 10, row * 10, 10, 10);
    }
    const url = canvas.toDataURL('image/png');
    const image = new Image();
    magnifier.image = image;
    image.addEventListener('load', () => { if (magnifier.image === image) runStep(placeMagnifierLens); });
    image.src = url;
    sceneNode.style.backgroundImage = `url("${url}")`;
    $('magnifier-lens').style.backgroundImage = `url("${url}")`;
  }

  function placeMagnifierLens() {
    const box = $('magnifier-scene').getBoundingClientRect();
    const image = magnifier.image;
    if (!(box.width > 0 && box.height > 0) || !image || !image.complete || !(image.naturalWidth > 0)) return;
    const p = lensPlacement({
      stageWidth: box.width,
      stageHeight: box.height,
      imageWidth: image.naturalWidth,
      imageHeight: image.naturalHeight,
      zoom: settingNumber('magnifierZoom', 2),
      size: settingNumber('magnifierSize', 280),
      posX: settingNumber('magnifierPosX', 0.5),
      posY: settingNumber('magnifierPosY', 0.5),
      follow: state.settings.magnifierFollowCursor === true,
      pointer: magnifier.pointer,
    });
    const style = $('magnifier-lens').style;
    style.left = `${p.left}px`;
    style.top = `${p.top}px`;
    style.width = `${p.width}px`;
    style.height = `${p.height}px`;
    style.backgroundSize = `${p.backgroundWidth}px ${p.backgroundHeight}px`;
    style.backgroundPosition = `${p.backgroundX}px ${p.backgroundY}px`;
  }

  function renderRingColour() {
    const colour = colourInputValue(state.settings.magnifierRingColor, '#ffffff');
    $('magnifier-lens').style.setProperty('--lens-ring', colour);
    const picker = $('magnifier-ring-color');
    if (picker.value !== colour) picker.value = colour;
  }

  function renderMagnifierPage() {
    const s = state.settings;
    const following = s.magnifierFollowCursor === true;
    const ring = s.magnifierShowRing !== false;
    renderSliders(MAGNIFIER_SLIDERS);
    $('magnifier-follow-cursor').checked = following;
    $('magnifier-shape').value = s.magnifierShape === 'square' ? 'square' : 'circle';
    $('magnifier-show-ring').checked = ring;
    for (const id of ['magnifier-pos-x', 'magnifier-pos-y']) {
      $(id).disabled = following;
      $(id).closest('.field').classList.toggle('is-disabled', following);
    }
    const lens = $('magnifier-lens');
    lens.classList.toggle('square', s.magnifierShape === 'square');
    lens.classList.toggle('no-ring', !ring);
    $('magnifier-ring-color').disabled = !ring;
    $('magnifier-ring-color-default').disabled = !ring;
    renderRingColour();
    placeMagnifierLens();
  }

  function showMagnifierPage() {
    regenerateMagnifierScene();
    placeMagnifierLens();
  }

  function wireMagnifierPage() {
    for (const [id, key, , toSetting] of MAGNIFIER_SLIDERS) {
      $(id).addEventListener('input', (e) => {
        state.settings[key] = toSetting(Number(e.target.value));
        renderSliderLabels(MAGNIFIER_SLIDERS);
        onNextFrame('placeRequest', placeMagnifierLens);
        pushLive({ [key]: state.settings[key] });
      });
    }
    $('magnifier-source').addEventListener('change', chooseSource);
    $('magnifier-source-refresh').addEventListener('click', () => { fillMagnifierSources(); });
    $('magnifier-follow-cursor').addEventListener('change', (e) => updateSettings({ magnifierFollowCursor: e.target.checked }));
    $('magnifier-shape').addEventListener('change', (e) => updateSettings({ magnifierShape: e.target.value }));
    $('magnifier-show-ring').addEventListener('change', (e) => updateSettings({ magnifierShowRing: e.target.checked }));
    $('magnifier-ring-color').addEventListener('input', (e) => {
      state.settings.magnifierRingColor = e.target.value;
      renderRingColour();
    });
    $('magnifier-ring-color').addEventListener('change', (e) => updateSettings({ magnifierRingColor: e.target.value }));
    $('magnifier-ring-color-default').addEventListener('click', () => updateSettings({ magnifierRingColor: '#ffffff' }));
    $('magnifier-reset').addEventListener('click', () => {
      updateSettings(Object.assign({}, MAGNIFIER_RESET));
      fillMagnifierSources();
    });
    const sceneNode = $('magnifier-scene');
    const track = (e) => {
      const box = sceneNode.getBoundingClientRect();
      magnifier.pointer = { x: e.clientX - box.left, y: e.clientY - box.top };
      if (state.settings.magnifierFollowCursor === true) onNextFrame('placeRequest', placeMagnifierLens);
    };
    sceneNode.addEventListener('mousemove', track);
    sceneNode.addEventListener('pointerdown', track);
    // The final picture is the same, so a drag of the window edge encodes
    // once per frame.
    root.addEventListener('resize', () => {
      if ($('view-magnifier').classList.contains('active')) onNextFrame('sceneRequest', showMagnifierPage);
    });
  }

  // ---- status page ----

  const NETWORK_OPEN_KEY = 'pexlor.statusNetworkOpen';

  const STATUS_SLIDERS = [
    // input id, key, low, high, label
    ['status-size', 'textSize', 10, 24, (v) => `${v} px`],
    ['status-opacity', 'opacity', 20, 100, (v) => `${v}%`],
  ];

  const STATUS_CHECKS = [
    ['status-compact', 'compact'],
    ['status-show-appearance', 'showAppearance'],
    ['status-show-magnifier', 'showMagnifier'],
    ['status-show-radar', 'showRadar'],
    ['status-show-cursor', 'showCursor'],
    ['status-show-fps', 'showFps'],
    ['status-show-connection', 'showConnection'],
    ['status-show-ping', 'showPing'],
    ['status-show-loss', 'showLoss'],
    ['status-show-profile', 'showProfile'],
  ];

  // Everything but `enabled` and `showCursor`, which a reset leaves alone.
  const STATUS_RESET = {
    compact: false,
    textSize: 14,
    opacity: 92,
    corner: 'top_right',
    showAppearance: true,
    showMagnifier: true,
    showRadar: true,
    showProfile: true,
    showFps: false,
    showConnection: false,
    showPing: false,
    showLoss: false,
    pingHost: DEFAULT_PING_HOST,
    pingIntervalMs: 1000,
  };

  const readStatus = () => statusSettings(state.settings.status);

  // The whole section with `change` in it. Keys this page does not know go
  // along unchanged.
  function statusSection(change) {
    const stored = isPlainObject(state.settings.status) ? state.settings.status : {};
    return Object.assign({}, stored, readStatus(), change);
  }

  const sendStatus = (change) => updateSettings({ status: statusSection(change) });

  function statusItem(className, text) {
    const node = document.createElement('span');
    node.className = className;
    node.textContent = text;
    return node;
  }

  // The panel's body, for the Status page's preview and the Home tile.
  function renderStatusBody(body, model, compact) {
    const nothing = model.switches.length === 0 && model.metrics.length === 0;
    if (nothing && (!compact || model.profileName === '')) {
      body.replaceChildren(statusItem('status-empty', 'No statuses enabled'));
      return;
    }
    if (compact) {
      const items = [];
      if (model.profileName !== '') items.push([statusItem('status-line-name', model.profileName)]);
      for (const row of model.switches) items.push([document.createTextNode(`${row.label} ${row.on ? 'ON' : 'OFF'}`)]);
      for (const row of model.metrics) {
        items.push([document.createTextNode(`${row.label} `),
          statusItem(`status-value tone-${row.tone}`, statusCompactValue(row.label, row.value))]);
      }
      const line = document.createElement('div');
      line.className = 'status-line';
      items.forEach((nodes, i) => {
        if (i > 0) line.appendChild(statusItem('status-sep', '  |  '));
        line.append(...nodes);
      });
      body.replaceChildren(line);
      return;
    }
    const rows = [];
    for (const row of model.switches) {
      const line = document.createElement('div');
      line.className = 'status-row';
      line.append(statusItem('status-label', row.label), statusItem(row.on ? 'status-dot on' : 'status-dot', ''),
        statusItem('status-onoff', row.on ? 'ON' : 'OFF'));
      rows.push(line);
    }
    for (const row of model.metrics) {
      const line = document.createElement('div');
      line.className = 'status-row metric';
      line.append(statusItem('status-label', row.label), statusItem(`status-value tone-${row.tone}`, row.value));
      rows.push(line);
    }
    body.replaceChildren(...rows);
  }

  // Head, rule and body of a panel mock.
  function renderStatusMock(parts, status, model, headShown) {
    const named = model.profileName !== '' && headShown;
    parts.head.textContent = model.profileName;
    parts.head.hidden = !named;
    parts.rule.hidden = !named;
    parts.mock.classList.toggle('compact', status.compact);
    parts.mock.style.opacity = String(status.opacity / 100);
    renderStatusBody(parts.body, model, status.compact);
  }

  function renderStatusPreview() {
    const s = readStatus();
    const model = statusModel(s, activeProfile(), state);
    const mock = $('status-mock');
    for (const corner of STATUS_CORNERS) mock.classList.toggle(`corner-${corner.replace('_', '-')}`, corner === s.corner);
    mock.classList.toggle('is-off', !s.enabled);
    mock.style.fontSize = `${s.textSize}px`;
    renderStatusMock({ mock, head: $('status-mock-head'), rule: $('status-mock-rule'), body: $('status-mock-body') },
      s, model, !s.compact);
  }

  function renderStatusPage() {
    const s = readStatus();
    $('status-hotkey').textContent = hotkeyText(state.settings.hotkeyStatus);
    $('status-enabled').checked = s.enabled;
    for (const [id, key] of STATUS_CHECKS) $(id).checked = s[key];
    // A snapshot must not wipe a host being typed: its change event would
    // then find nothing changed and send nothing.
    const host = $('status-ping-host');
    if (document.activeElement !== host) host.value = s.pingHost;
    $('status-ping-interval').value = String(s.pingIntervalMs);
    $('status-corner').value = s.corner;
    for (const [id, key, , , label] of STATUS_SLIDERS) {
      $(id).value = String(s[key]);
      $(`${id}-value`).textContent = label(s[key]);
    }
    renderStatusPreview();
  }

  function readNetworkOpen() {
    try {
      return root.localStorage.getItem(NETWORK_OPEN_KEY) === '1';
    } catch {
      return false;
    }
  }

  function showNetworkSection(open) {
    $('status-network-toggle').setAttribute('aria-expanded', String(open));
    $('status-network').hidden = !open;
  }

  let statusFrame = null;

  function wireStatusPage() {
    $('status-enabled').addEventListener('change', (e) => sendStatus({ enabled: e.target.checked }));
    $('status-corner').addEventListener('change', (e) => sendStatus({ corner: e.target.value }));
    for (const [id, key] of STATUS_CHECKS) $(id).addEventListener('change', (e) => sendStatus({ [key]: e.target.checked }));
    $('status-ping-host').addEventListener('change', (e) => {
      const host = e.target.value.trim() || DEFAULT_PING_HOST;
      sendStatus({ pingHost: host });
      e.target.value = host;
    });
    $('status-ping-interval').addEventListener('change', (e) => {
      sendStatus({ pingIntervalMs: clampNumber(e.target.value, 500, 5000, 1000) });
    });
    for (const [id, key, lo, hi, label] of STATUS_SLIDERS) {
      const slider = $(id);
      slider.addEventListener('input', () => {
        const value = clampNumber(slider.value, lo, hi, lo);
        state.settings.status = statusSection({ [key]: value });
        $(`${id}-value`).textContent = label(value);
        if (statusFrame === null) {
          statusFrame = requestAnimationFrame(() => {
            statusFrame = null;
            runStep(renderStatusPage);
          });
        }
      });
      slider.addEventListener('change', () => sendStatus({ [key]: clampNumber(slider.value, lo, hi, lo) }));
    }
    $('status-reset').addEventListener('click', () => sendStatus(Object.assign({}, STATUS_RESET)));
    showNetworkSection(readNetworkOpen());
    $('status-network-toggle').addEventListener('click', () => {
      const open = $('status-network').hidden;
      showNetworkSection(open);
      try {
        root.localStorage.setItem(NETWORK_OPEN_KEY, open ? '1' : '0');
      } catch {
        // Without storage the section simply starts closed next time.
      }
    });
  }

  // ---- settings page ----

  // Button, settings key. The radar's hotkey lives in the audio section and
  // its button belongs to the Radar page's script.
  const HOTKEY_BUTTONS = [
    ['hotkey-toggle', 'hotkeyToggle'],
    ['hotkey-switch', 'hotkeySwitch'],
    ['hotkey-magnifier', 'hotkeyMagnifier'],
    ['hotkey-status', 'hotkeyStatus'],
    ['hotkey-cursor', 'hotkeyCursor'],
    ['hotkey-zoom-in', 'hotkeyZoomIn'],
    ['hotkey-zoom-out', 'hotkeyZoomOut'],
    ['hotkey-zoom-reset', 'hotkeyZoomReset'],
  ];

  const HOTKEY_BADGES = [
    ['crosshair-hotkey', 'hotkeyToggle'],
    ['magnifier-hotkey', 'hotkeyMagnifier'],
    ['cursor-hotkey', 'hotkeyCursor'],
  ];

  // Switch, key, shown on, value sent.
  const BEHAVIOR_SWITCHES = [
    ['set-minimize-tray', 'minimizeToTray', (v) => v !== false, (on) => on],
    ['set-sound-enabled', 'soundEnabled', (v) => v !== false, (on) => on],
    ['set-start-minimized', 'startMinimized', (v) => v === true, (on) => on],
    ['set-launch-startup', 'launchOnStartup', (v) => v === true, (on) => on],
    ['set-theme', 'theme', (v) => v === 'light', (on) => (on ? 'light' : 'dark')],
  ];

  function renderSettingsPage() {
    const s = state.settings;
    for (const [id, key] of HOTKEY_BUTTONS) {
      const button = $(id);
      if (!button.classList.contains('recording')) button.textContent = hotkeyText(s[key]);
    }
    for (const [id, key] of HOTKEY_BADGES) $(id).textContent = hotkeyText(s[key]);
    for (const [id, key, shownOn] of BEHAVIOR_SWITCHES) $(id).checked = shownOn(s[key]);
  }

  function wireSettingsPage() {
    for (const [id, key] of HOTKEY_BUTTONS) {
      const button = $(id);
      button.addEventListener('click', () => {
        recordHotkey(button, state.settings[key], (text) => updateSettings({ [key]: text }));
      });
    }
    for (const [id, key, , toSetting] of BEHAVIOR_SWITCHES) {
      $(id).addEventListener('change', (e) => updateSettings({ [key]: toSetting(e.target.checked) }));
    }
  }

  // ---- update banner ----

  function renderBanner() {
    const banner = $('update-banner');
    const downloading = update.status === 'downloading';
    const busy = downloading || update.status === 'downloaded';
    const shown = update.available || busy;
    let text;
    if (downloading) text = update.version ? `Updating to Pexlor ${update.version}…` : 'Updating Pexlor…';
    else if (update.status === 'downloaded') text = 'Installing update…';
    else text = update.version ? `Pexlor ${update.version} is available` : 'Update available';
    $('update-text').textContent = text;
    $('update-actions').hidden = busy;
    $('update-progress').hidden = !downloading;
    if (shown) {
      if (banner.hidden) {
        banner.hidden = false;
        requestAnimationFrame(() => { if (!banner.hidden) banner.classList.add('show'); });
      }
    } else {
      banner.classList.remove('show');
      banner.hidden = true;
    }
  }

  function onUpdateAvailable(payload) {
    update.available = true;
    update.version = payload && isSet(payload.version) ? String(payload.version) : null;
    update.status = null;
    renderBanner();
  }

  function onUpdateStatus(payload) {
    const status = payload ? payload.status : undefined;
    update.status = isSet(status) ? status : null;
    if (status === 'downloading') {
      update.received = 0;
      $('update-progress').textContent = 'Downloading…';
    }
    if (status === 'error') {
      const message = payload && typeof payload.message === 'string' && payload.message !== ''
        ? payload.message : 'Update failed. Please try again.';
      toast(message, true);
    }
    if (status === 'up_to_date') update.available = false;
    renderBanner();
  }

  function onUpdateProgress(payload) {
    const chunk = payload && Number(payload.chunkLength);
    if (Number.isFinite(chunk)) update.received += chunk;
    const total = payload ? payload.contentLength : null;
    const line = $('update-progress');
    if (typeof total === 'number' && total > 0) {
      line.textContent = `Downloading… ${Math.min(100, round(update.received / total * 100))}%`;
    } else {
      line.textContent = 'Downloading…';
    }
  }

  function wireBanner() {
    $('update-now').addEventListener('click', () => {
      update.status = 'downloading';
      update.received = 0;
      $('update-progress').textContent = 'Downloading…';
      renderBanner();
      pexlor.update.downloadAndInstall().catch(() => {});
    });
    $('update-later').addEventListener('click', () => {
      update.available = false;
      update.status = null;
      renderBanner();
    });
  }

  // ---- state, rendering, views ----

  function renderAll() {
    const steps = [
      () => applyTheme(state.settings.theme),
      renderCrosshairPage,
      renderDynamic,
      renderMagnifierPage,
      renderOverlaySwitch,
      renderSettingsPage,
      renderStatusPage,
      () => hook('Library', 'refresh'),
      () => hook('Binds', 'refresh'),
      () => hook('Audio', 'refresh'),
      () => hook('Cursor', 'refresh'),
      () => hook('Home', 'render'),
    ];
    for (const step of steps) runStep(step);
  }

  function applySnapshot(snapshot) {
    if (!isPlainObject(snapshot)) return;
    state.profiles = Array.isArray(snapshot.profiles) ? snapshot.profiles : [];
    state.binds = Array.isArray(snapshot.binds) ? snapshot.binds : [];
    state.settings = isPlainObject(snapshot.settings) ? snapshot.settings : {};
    state.activeProfileId = isSet(snapshot.activeProfileId) ? snapshot.activeProfileId : null;
    state.magnifierActive = snapshot.magnifierActive === true;
    state.cursorError = snapshot.cursorError ? snapshot.cursorError : null;
    if (isSet(snapshot.audio)) state.audio = snapshot.audio;
    else if (isSet(state.settings.audio)) state.audio = state.settings.audio;
    state.audioStatus = snapshot.audioStatus || defaultAudioStatus();
    state.statusMetrics = snapshot.statusMetrics || defaultMetrics();
    renderAll();
  }

  function onStatusMetrics(payload) {
    state.statusMetrics = payload || defaultMetrics();
    runStep(renderStatusPreview);
    runStep(() => hook('Home', 'renderStatus'));
  }

  function onNotice(payload) {
    if (payload && typeof payload.message === 'string' && payload.message !== '') toast(payload.message, true);
  }

  function refreshState() {
    return pexlor.getState().then(applySnapshot, () => {});
  }

  // Views whose page code refreshes when it comes into sight.
  const VIEW_HOOKS = {
    draw: ['Draw', 'render'],
    home: ['Home', 'render'],
    cursor: ['Cursor', 'refreshPreview'],
    audio: ['Audio', 'refresh'],
  };

  function switchView(view) {
    stopRecording(true);
    for (const button of document.querySelectorAll('.rail-button[data-view]')) {
      button.classList.toggle('active', button.dataset.view === view);
    }
    let page = null;
    for (const node of document.querySelectorAll('ui-page.view')) {
      const on = node.id === `view-${view}`;
      node.classList.toggle('active', on);
      if (on) page = node;
    }
    if (page) {
      const scroller = Array.from(page.querySelectorAll('.inspector-body, .page-body')).find((node) =>
        node.classList.contains('inspector-body') || /(auto|scroll)/.test(getComputedStyle(node).overflowY));
      if (scroller) scroller.scrollTop = 0;
    }
    runStep(() => hook('Cursor', 'onViewChanged', view));
    if (view === 'magnifier') runStep(showMagnifierPage);
    if (view === 'status') runStep(renderStatusPage);
    if (VIEW_HOOKS[view]) runStep(() => hook(...VIEW_HOOKS[view]));
    runStep(() => hook('Audio', 'setActive', view === 'audio'));
  }

  function wireRail() {
    for (const button of document.querySelectorAll('.rail-button[data-view]')) {
      button.addEventListener('click', () => switchView(button.dataset.view));
    }
    const help = document.querySelector('.rail-button[data-action="help"]');
    const discord = document.querySelector('.rail-button[data-action="discord"]');
    help.addEventListener('click', () => sendHelp(pexlor.openGuide));
    discord.addEventListener('click', () => sendHelp(pexlor.openDiscord));
  }

  const inits = [];
  let started = false;

  function init() {
    if (started) return;
    started = true;
    if (root.UI && typeof root.UI.upgradeAll === 'function') root.UI.upgradeAll();
    wireRail();
    wireCrosshairPage();
    wireDynamicRing();
    wireMagnifierPage();
    wireSettingsPage();
    wireStatusPage();
    applyTheme(state.settings.theme);
    pexlor.onStateChanged(applySnapshot);
    pexlor.onStatusMetrics(onStatusMetrics);
    pexlor.onNotice(onNotice);
    pexlor.onUpdateAvailable(onUpdateAvailable);
    pexlor.onUpdateStatus(onUpdateStatus);
    pexlor.onUpdateProgress(onUpdateProgress);
    wireBanner();
    root.addEventListener('blur', () => stopRecording(true));
    for (const fn of inits) runStep(fn);
    // A rejected first load leaves the source list to its refresh button.
    return pexlor.getState().then((snapshot) => {
      applySnapshot(snapshot);
      return fillMagnifierSources();
    }, () => {});
  }

  const App = {
    registerInit(fn) { inits.push(fn); },
    init,
    get state() { return state; },
    get activeProfile() { return activeProfile(); },
    switchView,
    updateSettings,
    takeBackWhenNotRunning,
    pushLive,
    refreshState,
    renderAll,
    runStep,
    promptText,
    confirmText,
    alertText,
    toast,
    recordHotkey,
    profileToRaster,
    renderRasterToCanvas,
    buildCrosshairRaster,
    ...composition,
    statusSettings: (section = state.settings.status) => statusSettings(section),
    statusModel: (status, profile) => statusModel(status, profile, state),
    statusCompactValue,
    renderStatusBody,
    renderStatusMock,
    styleRing,
    ringLook,
  };

  root.App = App;

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', () => init());
  else init();
})(typeof globalThis !== 'undefined' ? globalThis : this);
