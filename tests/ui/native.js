'use strict';
// A native build product that front-end suites compare against. Where it is
// missing they skip, unless the native build was meant to run first
// (tools/test.sh sets PEXLOR_REQUIRE_NATIVE=1; CI runs count too): there a
// missing product fails the suite instead of passing it by skipping.
const fs = require('node:fs');

function nativeRequired() {
  const ci = process.env.CI;
  return process.env.PEXLOR_REQUIRE_NATIVE === '1' || (ci !== undefined && ci !== '' && ci !== '0' && ci !== 'false');
}

// False when `file` exists, else the reason to skip (or a throw where it is required).
function skipWithout(file, what) {
  if (fs.existsSync(file)) return false;
  const reason = `${what} ${file} is not there (build the linux preset)`;
  if (nativeRequired()) throw new Error(`${reason}, and this run requires it`);
  return reason;
}

module.exports = { skipWithout, nativeRequired };
