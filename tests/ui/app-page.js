'use strict';
// Steps the settings-page tests share: the page up and drawn from the
// fixture, controls moved as a user moves them, and what reached the host.
const assert = require('node:assert/strict');
const { isDeepStrictEqual } = require('node:util');
const { loadState } = require('./harness.js');

// Resolves once the first snapshot has been drawn.
const THROTTLE_PERIOD_MS = 50;

async function appReady(page) {
  await page.waitForFunction(() => window.App && window.App.state.settings.theme !== undefined);
}

// A snapshot: the fixture with `change` applied (settings merged).
function snapshot(change = {}) {
  const state = loadState();
  const { settings, ...rest } = change;
  return { ...state, ...rest, settings: { ...state.settings, ...(settings || {}) } };
}

// Every partial sent with settings_update, in order.
async function sentSettings(mock) {
  return (await mock.calls()).filter((c) => c.command === 'settings_update').map((c) => c.args.partial);
}

// Whether the writes `sent` are the changes `made`, in their order, each
// write a run of them merged (a later value over an earlier one): what the
// page's one-write-in-flight rule may send of them.
function mergedInOrder(made, sent) {
  if (sent.length === 0) return made.length === 0;
  let merged = {};
  for (let i = 0; i < made.length; i++) {
    merged = { ...merged, ...made[i] };
    if (isDeepStrictEqual(merged, sent[0]) && mergedInOrder(made.slice(i + 1), sent.slice(1))) return true;
  }
  return false;
}

// Moves a range or colour input as a drag does: the value, then "input".
function slide(page, id, value) {
  return page.evaluate(([i, v]) => {
    const input = document.getElementById(i);
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, [id, value]);
}

// Moves controls in one go, within one throttle window: [id, value] steps,
// and the number of settings_update calls sent after each step.
function drag(page, steps) {
  return page.evaluate((list) => list.map(([id, v]) => {
    const input = document.getElementById(id);
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length;
  }), steps);
}

// Runs the page clock past the 50 ms throttle period, so its trailing run has
// happened; the session must be opened with { clock: true }.
function afterThrottle(page) {
  return page.clock.runFor(THROTTLE_PERIOD_MS);
}

// A square profile of `side` pixels with one opaque middle pixel.
function dotProfile(page, id, side, extra = {}) {
  return page.evaluate(([i, s, e]) => {
    const r = Raster.createRaster(s, s);
    const m = Math.round((s - 1) / 2);
    Raster.setPixel(r, m, m, 255, 255, 255, 255);
    return { id: i, name: i, width: s, height: s, pixels: Raster.rasterToBase64(r), animation: null, ...e };
  }, [id, side, extra]);
}

// The toast's text and whether it is shown as an error.
const toastText = (page) => page.$eval('.toast', (n) => [n.textContent, n.classList.contains('error')]);

// The arguments of every call of one command, in order.
async function callsOf(mock, command) {
  return (await mock.calls()).filter((c) => c.command === command).map((c) => c.args);
}

// Reads again, a frame's time apart, until `accept` holds of the read or the
// time is up; gives the last read. What a page draws on its next animation
// frame is read once drawn, at any load. Node's timer, not the page's, so a
// page with a paused fake clock is read too.
const FRAME_MS = 16;
const SETTLE_MS = 5000;

async function settledRead(read, accept) {
  const until = Date.now() + SETTLE_MS;
  for (;;) {
    const value = await read();
    if (accept(value) || Date.now() > until) return value;
    await new Promise((resolve) => setTimeout(resolve, FRAME_MS));
  }
}

// A waiting assertion: `read` comes to give `expected`.
async function eventually(read, expected, message) {
  assert.deepEqual(await settledRead(read, (v) => isDeepStrictEqual(v, expected)), expected, message);
}

// Past the frame that an action just asked for: for a read that must stay as
// it is once drawn. Not on a page whose fake clock is paused.
function framesDrawn(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The RGBA bytes of a box of the page as the screen shows it, read back
// through a canvas: what a user sees, checkerboard and blending included.
async function screenPixels(page, clip) {
  const png = (await page.screenshot({ clip })).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data: pixels, width, height } = context.getImageData(0, 0, image.width, image.height);
    return { pixels: [...pixels], width, height };
  }, png);
}

module.exports = { mergedInOrder, screenPixels, settledRead, eventually, framesDrawn, appReady, snapshot, sentSettings, slide, drag, afterThrottle, dotProfile, toastText, callsOf };
