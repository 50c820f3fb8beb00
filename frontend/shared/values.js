// Values: the checks every page makes on numbers and on what the host sends.
// No access to the document, so it runs under Node too (module.exports).
(function (root) {
  'use strict';

  // v held within [lo, hi].
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  // An object the page can read keys of: not null, not an array.
  const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

  const Values = Object.freeze({ clamp, isPlainObject });

  if (typeof module === 'object' && module && module.exports) {
    module.exports = Values;
  } else {
    root.Values = Values;
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
