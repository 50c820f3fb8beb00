'use strict';
// The dilation searched the plain way, every offset of the disc around every
// clear pixel, as the yardstick for the page's faster one; and seeded art to
// compare them on. Runs under Node and, as a classic script, in the page.
(function (root) {
  function plainDilate(raster, thickness) {
    const r = Math.round(thickness);
    if (!(r > 0)) return raster;
    const { width: w, height: h, data: src } = raster;
    const out = new Uint8ClampedArray(src.length);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        if (src[i + 3] > 0) {
          out.set(src.subarray(i, i + 4), i);
          continue;
        }
        let best = -1;
        let bestD2 = Infinity;
        for (let dy = -r; dy <= r; dy++) {
          for (let dx = -r; dx <= r; dx++) {
            const d2 = dx * dx + dy * dy;
            if (d2 > r * r || d2 >= bestD2) continue;
            const sx = x + dx;
            const sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            const j = (sy * w + sx) * 4;
            if (src[j + 3] > 0) { best = j; bestD2 = d2; }
          }
        }
        if (best >= 0) out.set(src.subarray(best, best + 4), i);
      }
    }
    return { width: w, height: h, data: out };
  }

  // Sparse strokes and dots in varied colours and alphas, from a fixed seed;
  // clear pixels carry stray colour bytes, which must not leak.
  function randomArt(width, height, seed, density = 0.04) {
    let s = seed >>> 0 || 1;
    const next = () => {
      s ^= s << 13; s >>>= 0;
      s ^= s >>> 17;
      s ^= s << 5; s >>>= 0;
      return s / 4294967296;
    };
    const data = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < width * height; i++) {
      const on = next() < density;
      data[i * 4] = Math.floor(next() * 256);
      data[i * 4 + 1] = Math.floor(next() * 256);
      data[i * 4 + 2] = Math.floor(next() * 256);
      data[i * 4 + 3] = on ? 1 + Math.floor(next() * 255) : 0;
    }
    return { width, height, data };
  }

  const api = { plainDilate, randomArt };
  if (typeof module === 'object' && module && module.exports) module.exports = api;
  else root.DilationReference = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
