// Composition: the crosshair before scaling, from a profile's picture and
// the crosshair settings (thickness, colour mask, outline, gap). No access
// to the document, so the same file runs in the page and under Node
// (through module.exports).
(function (root) {
  'use strict';

  const Raster = root.Raster || (typeof require === 'function' ? require('./raster.js') : null);
  const DEFAULTS = root.SettingsDefaults || (typeof require === 'function' ? require('./settings-defaults.js') : null);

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

  // Clears every pixel that the g x g square around the centre (the gap
  // centre when none is given) touches: an even side around a pixel's centre
  // clears g + 1 pixels each way.
  function punchGapRaster(raster, gap, centre) {
    const g = round(gap);
    if (!(g > 0)) return raster;
    const c = centre || gapCenter(raster);
    const h = g / 2;
    const x0 = Math.max(0, Math.floor(c.x - h));
    const x1 = Math.min(raster.width, Math.ceil(c.x + h));
    const y0 = Math.max(0, Math.floor(c.y - h));
    const y1 = Math.min(raster.height, Math.ceil(c.y + h));
    const data = new Uint8ClampedArray(raster.data);
    if (x0 < x1) {
      for (let y = y0; y < y1; y++) data.fill(0, (y * raster.width + x0) * 4, (y * raster.width + x1) * 4);
    }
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

  // The crosshair before scaling, as the preview shows it: { raster, aim } or null.
  function composeCrosshair(profile, settings) {
    const raw = profileToRaster(profile);
    if (!raw) return null;
    const s = settings || {};
    let aim = aimCenter(raw);
    let raster = dilateRaster(raw, isSet(s.thickness) ? s.thickness : DEFAULTS.thickness);
    if (!profile.animation) raster = applyColorMask(raster, s.colorMask);
    if (s.outline) {
      const outlined = outlineRaster(raster, isSet(s.outlineColor) ? s.outlineColor : DEFAULTS.outlineColor);
      const m = outlined.margin;
      raster = outlined.raster;
      aim = { x: aim.x + m, y: aim.y + m };
    }
    raster = punchGapRaster(raster, isSet(s.gap) ? s.gap : DEFAULTS.gap, aim);
    return { raster, aim };
  }

  const Composition = Object.freeze({
    round, isSet, parseColour, aimCenter, centralGap, gapCenter, dilateRaster, applyColorMask, outlineRaster,
    punchGapRaster, profileToRaster, composeCrosshair,
  });

  if (typeof module === 'object' && module && module.exports) {
    module.exports = Composition;
  } else {
    root.Composition = Composition;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
