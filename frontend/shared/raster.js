// Raster: the settings window's pixel library. No access to the document, so
// the same file runs in the page and under Node (through module.exports).
// Every rounding below mirrors the native drawing so a shape drawn here lands
// on exactly the pixels the overlay draws.
(function (root) {
  'use strict';

  // Halves go up toward positive infinity (2.5 -> 3, -2.5 -> -2).
  // (Math.round's rule; adding 0 turns its -0 into 0.)
  function round(v) {
    return Math.round(v) + 0;
  }

  // max(v, m) that gives m for NaN, as the native drawing does.
  function atLeast(v, m) {
    return v >= m ? v : m;
  }

  function clampByte(v) {
    if (v < 0) return 0;
    if (v > 255) return 255;
    return Math.trunc(v);
  }

  function createRaster(width, height) {
    const w = Math.trunc(width);
    const h = Math.trunc(height);
    return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4) };
  }

  function offsetOf(raster, x, y) {
    const px = Math.trunc(x);
    const py = Math.trunc(y);
    if (!(px >= 0 && py >= 0 && px < raster.width && py < raster.height)) return -1;
    return (py * raster.width + px) * 4;
  }

  function setPixel(raster, x, y, r, g, b, a) {
    const i = offsetOf(raster, x, y);
    if (i < 0) return;
    const d = raster.data;
    d[i] = r & 255;
    d[i + 1] = g & 255;
    d[i + 2] = b & 255;
    d[i + 3] = a & 255;
  }

  function getPixel(raster, x, y) {
    const i = offsetOf(raster, x, y);
    if (i < 0) return [0, 0, 0, 0];
    const d = raster.data;
    return [d[i], d[i + 1], d[i + 2], d[i + 3]];
  }

  // Source over destination at byte offset i with source alpha sa in 0..1.
  // The operand order matches the native blend so both give the same bytes.
  function blendAt(d, i, r, g, b, sa) {
    const da = d[i + 3] / 255;
    const k = 1 - sa;
    const oa = da * k + sa;
    if (oa <= 0) return;
    d[i] = clampByte((d[i] * da * k + r * sa) / oa);
    d[i + 1] = clampByte((d[i + 1] * da * k + g * sa) / oa);
    d[i + 2] = clampByte((d[i + 2] * da * k + b * sa) / oa);
    d[i + 3] = clampByte(oa * 255);
  }

  function blendPixel(raster, x, y, r, g, b, a) {
    if (!(a > 0)) return;
    const i = offsetOf(raster, x, y);
    if (i < 0) return;
    if (a >= 255) {
      setPixel(raster, x, y, r, g, b, 255);
      return;
    }
    blendAt(raster.data, i, r, g, b, a / 255);
  }

  function clear(raster) {
    raster.data.fill(0);
  }

  function clone(raster) {
    return { width: raster.width, height: raster.height, data: new Uint8ClampedArray(raster.data) };
  }

  // `under`, when given, is what the layers are blended onto instead of a
  // transparent raster (a copy of it: it is not changed), so a caller that
  // keeps the composite of the lower layers blends only the rest again.
  function composite(layers, width, height, under) {
    const out = under && under.width === Math.trunc(width) && under.height === Math.trunc(height)
      ? clone(under) : createRaster(width, height);
    const d = out.data;
    for (const layer of layers || []) {
      if (!layer || layer.visible === false || !layer.raster) continue;
      const src = layer.raster;
      if (src.width !== out.width || src.height !== out.height) continue;
      const opacity = layer.opacity === undefined || layer.opacity === null ? 1 : layer.opacity;
      if (!(opacity > 0)) continue;
      const s = src.data;
      for (let i = 0; i < d.length; i += 4) {
        const sa = (s[i + 3] / 255) * opacity;
        if (sa > 0) blendAt(d, i, s[i], s[i + 1], s[i + 2], sa);
      }
    }
    return out;
  }

  function contentBounds(raster) {
    const { width, height, data } = raster;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -1;
    let maxY = -1;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        if (data[(y * width + x) * 4 + 3] > 0) {
          if (x < minX) minX = x;
          if (x > maxX) maxX = x;
          if (y < minY) minY = y;
          maxY = y;
        }
      }
    }
    return maxX < 0 ? null : { minX, minY, maxX, maxY };
  }

  function shift(raster, dx, dy) {
    const out = createRaster(raster.width, raster.height);
    const ox = round(dx);
    const oy = round(dy);
    const { width, height } = raster;
    for (let y = 0; y < height; y++) {
      const sy = y - oy;
      if (sy < 0 || sy >= height) continue;
      for (let x = 0; x < width; x++) {
        const sx = x - ox;
        if (sx < 0 || sx >= width) continue;
        const si = (sy * width + sx) * 4;
        out.data.set(raster.data.subarray(si, si + 4), (y * width + x) * 4);
      }
    }
    return out;
  }

  const BASE64_SLICE = 0x8000;

  function bytesToBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += BASE64_SLICE) {
      binary += String.fromCharCode.apply(null, bytes.subarray
        ? bytes.subarray(i, i + BASE64_SLICE)
        : bytes.slice(i, i + BASE64_SLICE));
    }
    return btoa(binary);
  }

  // The platform's decoder straight into bytes where it has one: a picture's
  // text is decoded many times faster than through a string of characters.
  const fromBase64 = typeof Uint8Array.fromBase64 === 'function' ? Uint8Array.fromBase64 : null;

  function base64ToBytes(text) {
    if (fromBase64) {
      const decoded = fromBase64.call(Uint8Array, text);
      return new Uint8ClampedArray(decoded.buffer, decoded.byteOffset, decoded.length);
    }
    const binary = atob(text);
    const bytes = new Uint8ClampedArray(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function rasterToBase64(raster) {
    return bytesToBase64(raster.data);
  }

  function rasterFromBase64(text, width, height) {
    return { width, height, data: base64ToBytes(text) };
  }

  function fillRect(raster, x, y, w, h, colour) {
    const x0 = round(x);
    const y0 = round(y);
    const x1 = round(x + w);
    const y1 = round(y + h);
    if (!(x1 > x0 && y1 > y0)) return;
    const [r, g, b, a] = colour;
    const top = Math.max(y0, 0);
    const bottom = Math.min(y1, raster.height);
    const left = Math.max(x0, 0);
    const right = Math.min(x1, raster.width);
    for (let py = top; py < bottom; py++) {
      for (let px = left; px < right; px++) blendPixel(raster, px, py, r, g, b, a);
    }
  }

  // The figure's box floor(c - r) ..= ceil(c + r), cut to the raster: pixels
  // outside it are never blended anyway.
  function clippedBox(raster, cx, cy, r) {
    return {
      x0: Math.max(Math.floor(cx - r), 0),
      y0: Math.max(Math.floor(cy - r), 0),
      x1: Math.min(Math.ceil(cx + r), raster.width - 1),
      y1: Math.min(Math.ceil(cy + r), raster.height - 1),
    };
  }

  function fillCircle(raster, cx, cy, radius, colour) {
    const [r, g, b, a] = colour;
    const rr = radius * radius;
    const box = clippedBox(raster, cx, cy, radius);
    for (let py = box.y0; py <= box.y1; py++) {
      for (let px = box.x0; px <= box.x1; px++) {
        const ddx = px - cx;
        const ddy = py - cy;
        if (ddx * ddx + ddy * ddy <= rr) blendPixel(raster, px, py, r, g, b, a);
      }
    }
  }

  function drawLine(raster, x0, y0, x1, y1, thickness, colour) {
    const dx = x1 - x0;
    const dy = y1 - y0;
    const n = Math.ceil(Math.max(Math.abs(dx), Math.abs(dy))) + 1;
    const radius = atLeast(thickness / 2, 0.5);
    if (!(n >= 0)) return;
    for (let s = 0; s <= n; s++) {
      const t = s / n;
      fillCircle(raster, dx * t + x0, t * dy + y0, radius, colour);
    }
  }

  function ringCircle(raster, cx, cy, radius, thickness, colour) {
    const [r, g, b, a] = colour;
    const outer = radius + thickness / 2;
    const inner = atLeast(radius - thickness / 2, 0);
    const outer2 = outer * outer;
    const inner2 = inner * inner;
    const box = clippedBox(raster, cx, cy, outer);
    for (let py = box.y0; py <= box.y1; py++) {
      for (let px = box.x0; px <= box.x1; px++) {
        const ddx = px - cx;
        const ddy = py - cy;
        const d2 = ddx * ddx + ddy * ddy;
        if (d2 >= inner2 && d2 <= outer2) blendPixel(raster, px, py, r, g, b, a);
      }
    }
  }

  const SHAPES = Object.freeze([
    { id: 'cross', name: 'Cross' },
    { id: 'tcross', name: 'T-shaped' },
    { id: 'diagonal', name: 'Diagonal cross' },
    { id: 'chevron', name: 'Chevron' },
    { id: 'ray3', name: '3-ray' },
    { id: 'dots2', name: '2 dots' },
    { id: 'dot', name: 'Dot' },
    { id: 'circle', name: 'Circle' },
    { id: 'square', name: 'Square' },
    { id: 'predator', name: 'Predator' },
  ].map(Object.freeze));

  // A straight band of whole thickness t around centre c: first pixel and middle.
  function band(c, t) {
    const lo = round(c - t / 2);
    return { lo, mid: lo + t / 2 };
  }

  // Cross and T-cross share their bands, ends and gap edges.
  function crossGeometry(cx, cy, s, t, g) {
    const h = atLeast(g, 0) / 2;
    if (h >= s) return null;
    const T = atLeast(round(t), 1);
    const row = band(cy, T);
    const col = band(cx, T);
    return {
      h, T, row, col,
      xL: Math.floor(col.mid - s), xR: Math.ceil(col.mid + s),
      yT: Math.floor(row.mid - s), yB: Math.ceil(row.mid + s),
      xEnd: Math.floor(col.mid - h), xStart: Math.ceil(col.mid + h),
      yEnd: Math.floor(row.mid - h), yStart: Math.ceil(row.mid + h),
    };
  }

  // Columns a..b-1 on the row band, or rows a..b-1 on the column band.
  function rowSpan(raster, k, a, b, colour) {
    fillRect(raster, a, k.row.lo, b - a, k.T, colour);
  }
  function colSpan(raster, k, a, b, colour) {
    fillRect(raster, k.col.lo, a, k.T, b - a, colour);
  }

  function drawCross(raster, cx, cy, s, t, g, colour, withBottom) {
    const k = crossGeometry(cx, cy, s, t, g);
    if (!k) return;
    if (k.h <= 0) {
      rowSpan(raster, k, k.xL, k.xR, colour);
      colSpan(raster, k, k.yT, withBottom ? k.yB : k.row.lo + k.T, colour);
      return;
    }
    rowSpan(raster, k, k.xL, k.xEnd, colour);
    rowSpan(raster, k, k.xStart, k.xR, colour);
    colSpan(raster, k, k.yT, k.yEnd, colour);
    if (withBottom) colSpan(raster, k, k.yStart, k.yB, colour);
  }

  // Direction factors of the three rays (-90°, 30°, 150°) as the native
  // drawing uses them, so the rays' discs land on the same pixels.
  const RAY_DIRECTIONS = [
    [6.123031769111886e-17, -1],
    [0.8660254037844387, 0.49999999999999983],
    [-0.8660254037844385, 0.5000000000000003],
  ];

  const DRAWINGS = {
    cross(raster, cx, cy, s, t, g, c) { drawCross(raster, cx, cy, s, t, g, c, true); },
    tcross(raster, cx, cy, s, t, g, c) { drawCross(raster, cx, cy, s, t, g, c, false); },
    diagonal(raster, cx, cy, s, t, g, c) {
      const h = atLeast(g, 0) / 2;
      drawLine(raster, cx - s, cy - s, cx - h, cy - h, t, c);
      drawLine(raster, cx + h, cy - h, cx + s, cy - s, t, c);
      drawLine(raster, cx - s, cy + s, cx - h, cy + h, t, c);
      drawLine(raster, cx + h, cy + h, cx + s, cy + s, t, c);
    },
    chevron(raster, cx, cy, s, t, g, c) {
      const G = atLeast(g, 0);
      drawLine(raster, cx - s, cy - s, cx, cy - G, t, c);
      drawLine(raster, cx + s, cy - s, cx, cy - G, t, c);
      drawLine(raster, cx - s, cy + s, cx, cy + G, t, c);
      drawLine(raster, cx + s, cy + s, cx, cy + G, t, c);
      drawLine(raster, cx - s, cy - s, cx - G, cy, t, c);
      drawLine(raster, cx - s, cy + s, cx - G, cy, t, c);
      drawLine(raster, cx + s, cy - s, cx + G, cy, t, c);
      drawLine(raster, cx + s, cy + s, cx + G, cy, t, c);
    },
    ray3(raster, cx, cy, s, t, g, c) {
      for (const [dirX, dirY] of RAY_DIRECTIONS) {
        drawLine(raster, cx + dirX * g, cy + dirY * g, cx + dirX * s, cy + dirY * s, t, c);
      }
    },
    dots2(raster, cx, cy, s, t, g, c) {
      const r = atLeast(t, 1);
      fillCircle(raster, cx - s, cy, r, c);
      fillCircle(raster, cx + s, cy, r, c);
    },
    dot(raster, cx, cy, s, t, g, c) {
      fillCircle(raster, cx, cy, atLeast(s, 0.5), c);
    },
    circle(raster, cx, cy, s, t, g, c) {
      ringCircle(raster, cx, cy, s, t, c);
    },
    square(raster, cx, cy, s, t, g, c) {
      const T = atLeast(t, 1);
      const span = s + s + 1;
      fillRect(raster, cx - s, cy - s, span, T, c);
      fillRect(raster, cx - s, cy + s - T + 1, span, T, c);
      fillRect(raster, cx - s, cy - s, T, span, c);
      fillRect(raster, cx + s - T + 1, cy - s, T, span, c);
    },
    predator(raster, cx, cy, s, t, g, c) {
      const r = atLeast(t, 1);
      fillCircle(raster, cx, cy, r, c);
      fillCircle(raster, cx - s, cy - s, r, c);
      fillCircle(raster, cx + s, cy - s, r, c);
    },
  };

  function option(options, key, fallback) {
    const v = options ? options[key] : undefined;
    return v === undefined || v === null ? fallback : v;
  }

  function drawShape(raster, shapeId, colour, options) {
    if (!Object.prototype.hasOwnProperty.call(DRAWINGS, shapeId)) return;
    const cx = round((raster.width - 1) / 2);
    const cy = round((raster.height - 1) / 2);
    DRAWINGS[shapeId](raster, cx, cy,
      option(options, 'size', 10), option(options, 'thickness', 1), option(options, 'gap', 0), colour);
  }

  const Raster = Object.freeze({
    createRaster, setPixel, blendPixel, getPixel, clear, clone, composite, contentBounds, shift,
    bytesToBase64, base64ToBytes, rasterToBase64, rasterFromBase64,
    fillRect, fillCircle, drawLine, ringCircle, drawShape, SHAPES,
  });

  if (typeof module === 'object' && module && module.exports) {
    module.exports = Raster;
  } else {
    root.Raster = Raster;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
