'use strict';
// Polls `probe` until it gives a value, which it returns; fails with `what`
// once `timeoutMs` has passed without one. No fixed sleeps in the tests.
async function eventually(what, probe, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

module.exports = { eventually };
