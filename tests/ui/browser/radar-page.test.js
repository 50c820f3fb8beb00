'use strict';
// The Radar page against the mock host: the view signal, what the look
// controls send, the note, meters and preview, the mode, and the Advanced
// sections (Equalizer APO, effects, profiles, the custom curve, devices).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, slide, mergedInOrder } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const READY_APO = { installed: true, writable: true, configExists: true, error: null };

async function openRadar(options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    if (options.advanced) await s.page.evaluate(() => localStorage.setItem('pexlor.audioMode', 'advanced'));
    if (options.advanced) {
      await s.page.reload();
      await appReady(s.page);
    }
    await s.page.click('.rail-button[data-view="audio"]');
    await body(s);
  });
}

const callsOf = async (mock, command) => (await mock.calls()).filter((c) => c.command === command).map((c) => c.args);
const text = (page, selector) => page.$eval(selector, (n) => n.textContent);
const shown = (page, selector) => page.$eval(selector, (n) => !n.hidden && n.getClientRects().length > 0);

// The snapshot, state_get and the two status answers agree, so neither a
// poll nor a reload undoes it.
function setStatus(page, audioStatus, audio = {}) {
  return page.evaluate(([status, section, snap]) => {
    const mock = window.__pexlorMock;
    mock.state = { ...mock.state, audio: section, audioStatus: status };
    mock.answer('audio_status', status);
    mock.answer('audio_set_view_active', status);
    mock.emit('state:changed', snap);
  }, [audioStatus, audio, snapshot({ audio, audioStatus })]);
}

// As the native side does: what a profile card or Apply sends is stored.
function storeAsNative(page) {
  return page.evaluate(() => {
    const mock = window.__pexlorMock;
    mock.answer('audio_apply_custom', (args, state) => {
      state.audio = { ...state.audio, customPreamp: args.preamp, customGains: args.gains, profile: 'custom' };
      return { success: true };
    });
    mock.answer('audio_apply_profile', (args, state) => {
      state.audio = { ...state.audio, profile: args.id };
      return { success: true };
    });
    mock.answer('audio_set_effect', (args, state) => {
      const audio = { ...state.audio, [`${args.effect}Enabled`]: args.enabled };
      if (args.value !== null && (args.effect === 'limiter' || args.effect === 'boost')) audio[`${args.effect}Db`] = args.value;
      state.audio = audio;
      return { success: true };
    });
  });
}

const frame = (extra = {}) => ({
  seq: 7, running: true, left: new Array(128).fill(-80), right: new Array(128).fill(-80), direction: 0,
  energy: 0, leftThud: 0, rightThud: 0, leftTexture: 0, rightTexture: 0, leftSnap: 0, rightSnap: 0, ...extra,
});

// Lets one animation frame (and the timers before it) pass.
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

test('the view signal: on arrival at once and every second, off once on leaving', async () => {
  await session.withPage('/index.html', { clock: true }, async ({ page, mock }) => {
    await appReady(page);
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    const audioCalls = async () => (await mock.calls()).filter((c) => c.command.startsWith('audio_'));
    // Clicks from inside the page: Playwright's own waits need animation frames.
    const go = (view) => page.evaluate((v) => document.querySelector(`.rail-button[data-view="${v}"]`).click(), view);
    const count = async (command) => (await audioCalls()).filter((c) => c.command === command).length;

    await go('crosshair');
    await go('home');
    assert.deepEqual(await audioCalls(), [], 'switching between two other pages sends nothing');

    await go('audio');
    const arrival = await audioCalls();
    assert.deepEqual(arrival.map((c) => c.command).sort(),
      ['audio_latest_frame', 'audio_list_devices', 'audio_set_view_active', 'audio_status']);
    assert.deepEqual(arrival.find((c) => c.command === 'audio_set_view_active').args, { active: true });

    await page.clock.runFor(1000);
    assert.deepEqual([await count('audio_status'), await count('audio_latest_frame')], [2, 2], 'one poll a second');
    await page.clock.runFor(2000);
    assert.deepEqual([await count('audio_status'), await count('audio_latest_frame')], [4, 4]);
    assert.equal(await count('audio_set_view_active'), 1);
    assert.equal(await count('audio_list_devices'), 1);

    await mock.emit('audio:frame', frame({ leftThud: 0.5, rightThud: 0.5 }));
    await page.clock.runFor(20);
    assert.equal(await page.$eval('#audio-zone-thud', (n) => n.style.width), '50%');

    await go('home');
    await go('crosshair');
    await page.clock.runFor(3000);
    assert.deepEqual((await audioCalls()).filter((c) => c.command === 'audio_set_view_active').map((c) => c.args),
      [{ active: true }, { active: false }], 'false once');
    assert.deepEqual([await count('audio_status'), await count('audio_latest_frame')], [4, 4], 'no poll once left');

    // The mock answers no frame, so coming back shows the dropped one is gone.
    await go('audio');
    await page.clock.runFor(20);
    assert.equal(await page.$eval('#audio-zone-thud', (n) => n.style.width), '0%');
    await page.clock.resume();
  });
});

test('an event stream that comes back tells the program again that the page is shown, and only then', async () => {
  await openRadar(async ({ page, mock }) => {
    const signals = async () => (await callsOf(mock, 'audio_set_view_active')).map((a) => a.active);
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'audio_set_view_active'));
    await mock.dropStream();
    await mock.restoreStream();
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'audio_set_view_active').length === 2);
    assert.deepEqual(await signals(), [true, true]);

    await page.click('.rail-button[data-view="home"]');
    await mock.dropStream();
    await mock.restoreStream();
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'state_get').length === 3);
    assert.deepEqual(await signals(), [true, true, false], 'a page not shown sends nothing on a reconnect');
  });
});

test('each look control sends its key at once, as the right kind', async () => {
  await openRadar(async ({ page, mock }) => {
    // Each step changes one control and gives the audio_update count right after.
    const act = (step) => page.evaluate(([kind, id, value]) => {
      const node = document.getElementById(id);
      if (kind === 'click') node.click();
      else {
        node.value = String(value);
        node.dispatchEvent(new Event(kind, { bubbles: true }));
      }
      return window.__pexlorMock.calls.filter((c) => c.command === 'audio_update').length;
    }, step);
    const cases = [
      // [event, control, value], partial sent
      [['click', 'audio-overlay-enabled'], { overlayEnabled: true }],
      [['input', 'audio-size', 300], { overlaySize: 300 }],
      [['input', 'audio-opacity', 30], { overlayOpacity: 0.3 }],
      [['input', 'audio-pos-x', 25], { overlayPosX: 0.25 }],
      [['input', 'audio-pos-y', 40], { overlayPosY: 0.4 }],
      [['change', 'audio-style', 'spectrum'], { overlayStyle: 'spectrum' }],
      [['change', 'audio-slices', '16'], { overlaySlices: 16 }],
      [['change', 'audio-sector-bars', '7'], { overlaySectorBars: 7 }],
      [['change', 'audio-center-dot', 'off'], { overlayCenterDot: false }],
      [['input', 'audio-color', '#123456'], { overlayColor: '#123456' }],
      [['input', 'audio-accent-color', '#abcdef'], { overlayAccentColor: '#abcdef' }],
      [['click', 'audio-color-default'], { overlayColor: '#ffffff' }],
      [['click', 'audio-accent-color-default'], { overlayAccentColor: '#5ee5bc' }],
    ];
    for (let i = 0; i < cases.length; i++) {
      const [step, partial] = cases[i];
      assert.equal(await act(step), i + 1, `${step[1]} sends at once`);
      assert.deepEqual((await callsOf(mock, 'audio_update'))[i], { partial }, step[1]);
    }
    assert.deepEqual(await page.evaluate(() => [App.state.audio.overlaySize, App.state.settings.audio === App.state.audio]),
      [300, true], 'both names hold the local change');
    assert.equal(await text(page, '#audio-size-value'), '300 px');
    assert.equal(await text(page, '#audio-opacity-value'), '30%');
    assert.equal(await shown(page, '#audio-slices-field'), false, 'slices only for the radar style');

    // No throttle, but one write on its way at a time: what comes meanwhile follows it as one.
    await page.evaluate(() => [200, 210, 220].forEach((v) => {
      const input = document.getElementById('audio-size');
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }));
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) =>
      c.command === 'audio_update' && c.args.partial.overlaySize === 220));
    const dragged = (await callsOf(mock, 'audio_update')).slice(cases.length).map((args) => args.partial);
    assert.ok(mergedInOrder([200, 210, 220].map((overlaySize) => ({ overlaySize })), dragged), JSON.stringify(dragged));

    await act(['click', 'audio-reset']);
    assert.deepEqual((await callsOf(mock, 'audio_update')).at(-1), { partial: {
      overlaySize: 220, overlayOpacity: 0.85, overlayPosX: 0.5, overlayPosY: 0.12, overlayStyle: 'radar',
      overlaySlices: 12, overlaySectorBars: 3, overlayCenterDot: true, overlayColor: '#ffffff', overlayAccentColor: '#5ee5bc',
    } });
    assert.equal(await page.$eval('#audio-overlay-enabled', (n) => n.checked), true, 'reset leaves the switch');
  });
});

test('a snapshot leaves a colour being picked alone', async () => {
  await openRadar(async ({ page, mock }) => {
    await slide(page, 'audio-color', '#123456');
    await mock.emit('state:changed', snapshot({ audio: { overlaySize: 240 } }));
    assert.equal(await page.$eval('#audio-color', (n) => n.value), '#123456', 'no colour in the snapshot');
    await mock.emit('state:changed', snapshot({ audio: { overlayColor: '' } }));
    assert.equal(await page.$eval('#audio-color', (n) => n.value), '#123456', 'an empty one');
    // The same colour is not written again (that would reset an open picker).
    const writes = await page.evaluate(async () => {
      const input = document.getElementById('audio-color');
      const own = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
      let count = 0;
      Object.defineProperty(input, 'value', { get() { return own.get.call(this); }, set(v) { count++; own.set.call(this, v); } });
      window.__pexlorMock.emit('state:changed', { ...App.state, settings: App.state.settings, audio: { overlayColor: '#123456' } });
      delete input.value;
      return count;
    });
    assert.equal(writes, 0);
    await mock.emit('state:changed', snapshot({ audio: { overlayColor: 'abcdef' } }));
    assert.equal(await page.$eval('#audio-color', (n) => n.value), '#abcdef', 'a new colour arrives');
  });
});

test('a refused look change toasts and reloads', async () => {
  await openRadar(async ({ page, mock }) => {
    const cases = [
      // set up, toast
      [() => mock.answer('audio_update', { error: 'Invalid audio settings.' }), 'Invalid audio settings.'],
      [() => mock.reject('audio_update', {}), 'Could not save audio settings.'],
      [() => mock.reject('audio_update', 'host gone'), 'host gone'],
    ];
    for (const [setUp, message] of cases) {
      await setUp();
      const before = (await callsOf(mock, 'state_get')).length;
      await slide(page, 'audio-size', 260);
      await page.waitForFunction((m) => document.querySelector('.toast.show.error')?.textContent === m, message);
      const reloads = (await callsOf(mock, 'state_get')).length - before;
      assert.equal(reloads, message === 'Invalid audio settings.' ? 1 : 0, `${message}: reload only on an error answer`);
      await page.evaluate(() => document.querySelector('.toast').classList.remove('show'));
    }
  });
});

test('the note, the zone meters and the preview box', async () => {
  await openRadar(async ({ page, mock }) => {
    const note = () => page.$eval('#audio-note', (n) => (n.hidden ? null : n.textContent));
    const cases = [
      // status, frame, note
      [{ running: false, apo: null }, null, 'Waiting for live audio capture…'],
      [{ running: true, apo: null }, null, 'Listening for audio…'],
      [{ running: true, apo: null }, frame({ seq: 0 }), 'Listening for audio…'],
      [{ running: true, apo: null }, frame(), null],
      [{ running: false, apo: null }, frame({ running: true }), null],
      [{ running: false, apo: null }, frame({ running: false }), 'Waiting for live audio capture…'],
      [{ running: true, error: 'loopback capture failed', apo: null }, frame(), 'loopback capture failed'],
    ];
    for (const [status, f, expected] of cases) {
      await page.evaluate(() => App.state.audioStatus = { running: false });
      await setStatus(page, status);
      if (f) await mock.emit('audio:frame', f);
      await nextFrame(page);
      assert.equal(await note(), expected, JSON.stringify([status, f && [f.seq, f.running]]));
    }

    await mock.emit('audio:frame', frame({ leftThud: 0.2, rightThud: 0.4667, leftTexture: 2, rightTexture: 3, leftSnap: null, rightSnap: 0.5 }));
    await nextFrame(page);
    const widths = await page.evaluate(() => ['thud', 'texture', 'snap'].map((z) => document.getElementById(`audio-zone-${z}`).style.width));
    assert.deepEqual(widths, ['33.3%', '100%', '25%'], 'one decimal');

    const boxes = [
      // audio, css side, opacity
      [{ overlaySize: 500 }, '400px', '0.85'],
      [{ overlaySize: 0, overlayOpacity: 0.3 }, '220px', '0.3'],
      [{ overlaySize: 100, overlayOpacity: 2 }, '160px', '1'],
      [{ overlaySize: 'big', overlayOpacity: -1 }, '220px', '0'],
      [{ overlaySize: 333 }, '333px', '0.85'],
    ];
    for (const [audio, side, opacity] of boxes) {
      await mock.emit('state:changed', snapshot({ audio }));
      const box = await page.$eval('#audio-canvas', (c) => [c.style.width, c.style.height, c.style.opacity]);
      assert.deepEqual(box, [side, side, opacity], JSON.stringify(audio));
    }
    const backing = await page.$eval('#audio-canvas', (c) => [c.width, c.height]);
    assert.deepEqual(backing, [333, 333], 'backing store follows the displayed size');
  });
});

test('the preview in Chromium: live or idle, pixels, pixel ratio, frames and the Home tile', async () => {
  await openRadar(async ({ page, mock }) => {
    await page.evaluate(() => {
      window.__texts = [];
      window.__draws = { page: 0, tile: 0 };
      const fillText = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (t, ...rest) {
        if (this.canvas.id === 'audio-canvas') window.__texts.push(t);
        return fillText.call(this, t, ...rest);
      };
      const clearRect = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...args) {
        if (this.canvas.id === 'audio-canvas') window.__draws.page++;
        if (this.canvas.id === 'home-radar-canvas') window.__draws.tile++;
        return clearRect.apply(this, args);
      };
    });
    const texts = async () => {
      await nextFrame(page);
      return page.evaluate(() => { const t = window.__texts; window.__texts = []; return t; });
    };
    const bars = { overlayStyle: 'bars', overlaySize: 300, overlayColor: '#000000', overlayAccentColor: '#ff0000' };

    const liveCases = [
      // status, frame, live
      [{ running: true }, frame(), true],
      [{ running: false }, frame({ running: false }), false],
      [{ running: true, error: 'device lost' }, frame(), false],
      [{ running: true }, frame({ seq: 0 }), false],
    ];
    for (const [status, f, live] of liveCases) {
      await setStatus(page, status, bars);
      await texts();
      await mock.emit('audio:frame', f);
      assert.equal((await texts()).includes('-20 dB'), live, JSON.stringify(status) + f.seq);
    }

    await setStatus(page, { running: true }, bars);
    await mock.emit('audio:frame', frame({ left: new Array(128).fill(0) }));
    await nextFrame(page);
    const pixels = await page.$eval('#audio-canvas', (c) => {
      const step = (150 - 22) / 32;
      const at = (x, y) => Array.from(c.getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data);
      const y0 = 300 - 34;
      return { leftBar: at(150 - 0.5 * step, y0 - 0.3 * 300), rightBar: at(150 + 0.5 * step, y0 - 0.3 * 300) };
    });
    assert.ok(Math.abs(pixels.leftBar[0] - 255) <= 1 && pixels.leftBar[1] === 0 && Math.abs(pixels.leftBar[3] - 230) <= 1,
      `a loud left bar in the signal colour at 0.9: ${pixels.leftBar}`);
    assert.equal(pixels.rightBar[3], 0, 'the silent right side draws nothing there');

    // Twenty frames in one go are one drawing.
    await nextFrame(page);
    const drawn = await page.evaluate(async () => {
      const before = window.__draws.page;
      for (let i = 0; i < 20; i++) window.__pexlorMock.emit('audio:frame', { seq: 100 + i, running: true, left: [], right: [] });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return window.__draws.page - before;
    });
    assert.equal(drawn, 1);

    await page.evaluate(() => Object.defineProperty(window, 'devicePixelRatio', { value: 2, configurable: true }));
    await mock.emit('state:changed', snapshot({ audio: bars, audioStatus: { running: true } }));
    assert.deepEqual(await page.$eval('#audio-canvas', (c) => [c.width, c.height, c.style.width]), [600, 600, '300px']);

    // The Home tile: 256 × 256 drawn while this page is hidden, at most every 120 ms.
    await page.click('.rail-button[data-view="home"]');
    const tiles = await page.evaluate(async () => {
      const tile = document.getElementById('home-radar-canvas');
      const sizes = [];
      for (const ratio of [1, 2, 3]) {
        Object.defineProperty(window, 'devicePixelRatio', { value: ratio, configurable: true });
        const c = document.createElement('canvas');
        Audio.thumbnail(c);
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        sizes.push([c.width, c.height, d.some((v, i) => i % 4 === 3 && v > 0)]);
      }
      const start = performance.now();
      window.__draws.tile = 0;
      while (performance.now() - start < 600) {
        window.__pexlorMock.emit('audio:frame', { seq: 500, running: true, left: [], right: [] });
        await new Promise((r) => setTimeout(r, 10));
      }
      await new Promise((r) => setTimeout(r, 150));
      return { sizes, tileDraws: window.__draws.tile, tileWidth: tile.width };
    });
    assert.deepEqual(tiles.sizes, [[256, 256, true], [512, 512, true], [512, 512, true]]);
    assert.equal(tiles.tileWidth, 512, 'the tile itself was drawn');
    assert.ok(tiles.tileDraws >= 2 && tiles.tileDraws <= 6, `${tiles.tileDraws} tile drawings in 600 ms of frames`);

    await page.click('.rail-button[data-view="crosshair"]');
    const hidden = await page.evaluate(async () => {
      window.__draws.tile = 0;
      for (let i = 0; i < 5; i++) {
        window.__pexlorMock.emit('audio:frame', { seq: 600 + i, running: true, left: [], right: [] });
        await new Promise((r) => setTimeout(r, 130));
      }
      return window.__draws.tile;
    });
    assert.equal(hidden, 0, 'no tile drawing unless Home is shown');
  });
});

test('the mode: the Advanced tab is stored and kept; anything else is Standard', async () => {
  await openRadar(async ({ page, mock }) => {
    const mode = () => page.evaluate(() => [
      document.getElementById('view-audio').classList.contains('audio-advanced'),
      !document.getElementById('audio-below').hidden,
      document.getElementById('audio-mode-advanced').getAttribute('aria-selected'),
      document.getElementById('audio-mode-standard').getAttribute('aria-selected'),
    ]);
    assert.deepEqual(await mode(), [false, false, 'false', 'true']);
    const lists = (await callsOf(mock, 'audio_list_devices')).length;
    await page.click('#audio-mode-advanced');
    assert.deepEqual(await mode(), [true, true, 'true', 'false']);
    assert.equal(await page.evaluate(() => localStorage.getItem('pexlor.audioMode')), 'advanced');
    assert.equal((await callsOf(mock, 'audio_list_devices')).length, lists + 1, 'devices load while active');

    await page.reload();
    await appReady(page);
    assert.deepEqual(await mode(), [true, true, 'true', 'false'], 'a reload keeps it');
    await page.evaluate(() => ['standard', 'advanced'].forEach((m) => document.getElementById(`audio-mode-${m}`).click()));
    assert.equal((await callsOf(mock, 'audio_list_devices')).length, 0, 'not while the page is hidden');

    for (const stored of ['Advanced', 'standard', '']) {
      await page.evaluate((v) => localStorage.setItem('pexlor.audioMode', v), stored);
      await page.reload();
      await appReady(page);
      assert.deepEqual(await mode(), [false, false, 'false', 'true'], JSON.stringify(stored));
    }
  });
});

test('without local storage the page opens Standard and switches all the same', async () => {
  const s = await session.open('/index.html');
  try {
    await s.page.context().addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
    });
    await s.page.reload();
    await appReady(s.page);
    assert.equal(await s.page.$eval('#audio-below', (n) => n.hidden), true);
    await s.page.click('.rail-button[data-view="audio"]');
    await s.page.click('#audio-mode-advanced');
    assert.equal(await s.page.$eval('#view-audio', (n) => n.classList.contains('audio-advanced')), true);
    await s.assertClean();
  } finally {
    await s.close();
  }
});

test('the radar hotkey is recorded from a marked button and pushed', async () => {
  await openRadar(async ({ page, mock }) => {
    await mock.emit('state:changed', snapshot({ audio: { hotkeyAudio: 'Ctrl+R' } }));
    assert.equal(await text(page, '#audio-hotkey'), 'Ctrl+R');
    await page.evaluate(() => {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'radar-hotkey-button';
      button.dataset.audioHotkey = '';
      document.getElementById('audio-below').before(button);
    });
    await mock.emit('state:changed', snapshot({ audio: {} }));
    assert.equal(await text(page, '#radar-hotkey-button'), 'Alt+A', 'empty shows Alt+A');
    await page.click('#radar-hotkey-button');
    assert.equal(await text(page, '#radar-hotkey-button'), 'Press keys…');
    await page.keyboard.press('Alt+K');
    assert.deepEqual((await callsOf(mock, 'audio_update')).at(-1), { partial: { hotkeyAudio: 'Alt+K' } });
    assert.equal(await text(page, '#audio-hotkey'), 'Alt+K');
  });
});

const DEFAULT_APO_TIP = 'Install Equalizer APO, then open its Configurator and enable it for your output device. The spectrum and radar keep working without it.';
const CLEANUP = ' A previous cleanup failed; the app will retry cleanup on the next launch.';

test('Equalizer APO readiness and the status tip', async () => {
  await openRadar({ advanced: true }, async ({ page, mock }) => {
    const disabled = () => page.$$eval('#audio-below input, #audio-below select, #audio-below button',
      (nodes) => nodes.filter((n) => n.disabled).map((n) => n.id || n.dataset.profile).sort());
    const listed = ['audio-effect-limiter', 'audio-effect-boost', 'audio-effect-spatial', 'audio-effect-tinnitus',
      'audio-limiter-db', 'audio-boost-db', 'audio-eq-preamp', ...Array.from({ length: 10 }, (_, i) => `audio-eq-band-${i}`),
      'audio-eq-saved', 'audio-eq-apply', 'audio-eq-save', 'audio-eq-load', 'audio-eq-delete', 'audio-eq-restore',
      'footsteps', 'combat', 'spatial', 'off', 'custom'].sort();
    // The effect rows dim with their boxes, as the profile cards do.
    const effectRows = () => page.$$eval('#audio-below .check-row:has([id^="audio-effect-"])',
      (rows) => rows.map((r) => [getComputedStyle(r).opacity, getComputedStyle(r).cursor]));
    const cases = [
      // apo, pendingRestore, disabled, tip, switch shown
      [null, false, listed, DEFAULT_APO_TIP, false],
      [{ installed: false }, true, listed, DEFAULT_APO_TIP + CLEANUP, false],
      [{ installed: true, writable: false }, false, listed,
        'The config folder is not writable. Fix its permissions or run Pexlor as administrator.', true],
      [{ installed: true, writable: false, error: 'Access denied' }, false, listed, 'Access denied', true],
      [{ ...READY_APO, error: 'write failed' }, false, [], 'write failed', true],
      [READY_APO, false, [], 'Config writes are scoped to the Pexlor include block. config.txt was found.', true],
      [{ ...READY_APO, configExists: false }, true, [],
        'Config writes are scoped to the Pexlor include block. config.txt will be created when you enable enhancement.' + CLEANUP, true],
    ];
    for (const [apo, pendingRestore, expected, tip, switchShown] of cases) {
      await setStatus(page, { running: false, apo }, { pendingRestore });
      const label = JSON.stringify(apo);
      assert.deepEqual(await disabled(), expected, label);
      assert.equal(await text(page, '#audio-apo-status'), tip, label);
      assert.equal(await shown(page, '#audio-enhancement-row'), switchShown, label);
      assert.deepEqual(await effectRows(), Array(4).fill(expected.length > 0 ? ['0.5', 'default'] : ['1', 'pointer']), label);
    }
  });
});

test('guards: a click that still arrives while Equalizer APO is missing', async () => {
  await openRadar({ advanced: true }, async ({ page, mock }) => {
    await setStatus(page, { running: false, apo: { installed: false } }, { spatialEnabled: false });
    // Enabled and clicked in one task: the next poll's render disables them again.
    for (const selector of ['#audio-effect-spatial', '#audio-eq-apply', '[data-profile="combat"]']) {
      const toast = await page.evaluate((sel) => {
        document.querySelector('.toast')?.classList.remove('show');
        const control = document.querySelector(sel);
        control.disabled = false;
        control.click();
        return document.querySelector('.toast.show.error')?.textContent;
      }, selector);
      assert.equal(toast, 'Equalizer APO is required for sound enhancement.', selector);
    }
    assert.equal(await page.$eval('#audio-effect-spatial', (n) => n.checked), false, 'the box goes back');
    const sent = (await mock.calls()).filter((c) => /audio_(set_effect|apply)/.test(c.command));
    assert.deepEqual(sent, []);
  });
});

test('the custom curve: moved sliders survive a snapshot; a profile card clears them', async () => {
  const stored = { profile: 'custom', customPreamp: -3, customGains: [2, 2, 2, 2, 2, 2, 2, 2, 2, 2] };
  await openRadar({ advanced: true }, async ({ page, mock }) => {
    await setStatus(page, { running: false, apo: READY_APO }, stored);
    await storeAsNative(page);
    const bands = () => page.evaluate(() => ['preamp', ...Array.from({ length: 10 }, (_, i) => `band-${i}`)]
      .map((n) => [Number(document.getElementById(`audio-eq-${n}`).value), document.getElementById(`audio-eq-${n}-value`).textContent]));
    assert.deepEqual((await bands()).slice(0, 2), [[-3, '-3 dB'], [2, '2 dB']]);
    await slide(page, 'audio-eq-band-3', 7);
    await slide(page, 'audio-eq-preamp', 5);
    await setStatus(page, { running: false, apo: READY_APO }, { ...stored, customGains: [4, 4, 4, 4, 4, 4, 4, 4, 4, 4] });
    const dirty = await bands();
    assert.deepEqual([dirty[0], dirty[1], dirty[4]], [[5, '5 dB'], [2, '2 dB'], [7, '7 dB']], 'the moved values stay');
    assert.deepEqual(await callsOf(mock, 'audio_apply_custom'), [], 'moving sends nothing');

    await page.click('[data-profile="footsteps"]');
    assert.deepEqual(await callsOf(mock, 'audio_apply_profile'), [{ id: 'footsteps' }]);
    const clean = await bands();
    assert.deepEqual([clean[0], clean[1], clean[4]], [[-3, '-3 dB'], [4, '4 dB'], [4, '4 dB']], 'the stored curve again');
    assert.equal(await page.$eval('[data-profile="footsteps"]', (n) => n.classList.contains('active')), true);

    await slide(page, 'audio-eq-band-0', -9);
    await page.click('[data-profile="custom"]');
    assert.deepEqual(await callsOf(mock, 'audio_apply_custom'), [{ preamp: -3, gains: [-9, 4, 4, 4, 4, 4, 4, 4, 4, 4] }]);

    await page.click('#audio-eq-restore');
    assert.deepEqual((await callsOf(mock, 'audio_apply_custom')).at(-1), { preamp: 0, gains: new Array(10).fill(0) });
    // The restore is stored before the store changes from outside: an answer
    // that came after that change would rightly put the restored curve back.
    await page.waitForFunction(() => window.__pexlorMock.state.audio.customPreamp === 0);

    // Stored values outside the ranges or with fractions show whole and clamped.
    await setStatus(page, { running: false, apo: READY_APO }, { customPreamp: 9, customGains: [1.6, -20, null, 'x', 13] });
    await page.waitForFunction(() => document.getElementById('audio-eq-preamp-value').textContent === '6 dB');
    assert.deepEqual((await bands()).map((b) => b[0]), [6, 2, -12, 0, 0, 12, 0, 0, 0, 0, 0]);
  });
});

test('saved curves: load clamps and applies, save and delete ask first', async () => {
  const curves = [
    { name: 'Loud', preamp: 9, gains: [1.6, 2, 3, 4, 5, 6, 7, 8, 20] },
    { name: '<b id=x>y</b>', preamp: -2, gains: new Array(10).fill(-1) },
    { name: 'Loud', preamp: 0, gains: new Array(10).fill(5) },
  ];
  await openRadar({ advanced: true }, async ({ page, mock }) => {
    await setStatus(page, { running: false, apo: READY_APO }, { customProfiles: curves });
    await storeAsNative(page);
    const options = () => page.$$eval('#audio-eq-saved option', (list) => list.map((o) => [o.value, o.textContent]));
    assert.deepEqual(await options(), [['', 'Saved profiles…'], ['Loud', 'Loud'], ['<b id=x>y</b>', '<b id=x>y</b>'], ['Loud', 'Loud']]);
    assert.equal(await page.$('#x'), null, 'a name is text');

    await page.click('#audio-eq-load');
    assert.deepEqual(await callsOf(mock, 'audio_apply_custom'), [], 'nothing selected: nothing happens');
    await page.selectOption('#audio-eq-saved', 'Loud');
    await page.click('#audio-eq-load');
    assert.deepEqual(await callsOf(mock, 'audio_apply_custom'), [{ preamp: 6, gains: [2, 2, 3, 4, 5, 6, 7, 8, 12, 0] }], 'the first of that name');
    assert.equal(await text(page, '#audio-eq-preamp-value'), '6 dB');

    // The list changes only in content: the selection stays.
    const applied = await page.evaluate(() => window.__pexlorMock.state.audio);
    await setStatus(page, { running: false, apo: READY_APO }, { ...applied, customProfiles: [...curves, { name: 'New', preamp: 0, gains: [] }] });
    assert.equal(await page.$eval('#audio-eq-saved', (n) => n.value), 'Loud');

    await page.click('#audio-eq-save');
    await page.fill('.dialog-input', '  Night  ');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'audio_save_custom_profile'));
    assert.deepEqual(await callsOf(mock, 'audio_save_custom_profile'),
      [{ name: 'Night', preamp: 6, gains: [2, 2, 3, 4, 5, 6, 7, 8, 12, 0] }]);
    await page.click('#audio-eq-save');
    await page.fill('.dialog-input', '   ');
    await page.keyboard.press('Enter');

    await page.click('#audio-eq-delete');
    assert.equal(await text(page, '.dialog-message'), 'Delete the saved profile "Loud"?');
    await page.click('.dialog .btn.danger');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'audio_delete_custom_profile'));
    assert.deepEqual(await callsOf(mock, 'audio_delete_custom_profile'), [{ name: 'Loud' }]);
    assert.equal((await callsOf(mock, 'audio_save_custom_profile')).length, 1, 'a blank name saves nothing');
  });
});

test('effects and amounts send their effect, state and value', async () => {
  await openRadar({ advanced: true }, async ({ page, mock }) => {
    await setStatus(page, { running: false, apo: READY_APO }, { limiterEnabled: false, limiterDb: -6, boostEnabled: true, boostDb: 6 });
    await storeAsNative(page);
    const release = (id, value) => page.evaluate(([i, v]) => {
      const input = document.getElementById(i);
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, [id, value]);
    await release('audio-limiter-db', -12);
    assert.equal(await text(page, '#audio-limiter-db-value'), '-12 dB');
    await release('audio-boost-db', 9);
    await page.click('#audio-effect-spatial');
    await page.click('#audio-effect-limiter');
    await page.click('#audio-effect-boost');
    assert.deepEqual(await callsOf(mock, 'audio_set_effect'), [
      { effect: 'limiter', enabled: false, value: -12 },
      { effect: 'boost', enabled: true, value: 9 },
      { effect: 'spatial', enabled: true, value: null },
      { effect: 'limiter', enabled: true, value: -12 },
      { effect: 'boost', enabled: false, value: 9 },
    ]);

    const before = (await callsOf(mock, 'state_get')).length;
    await mock.answer('audio_set_enabled', { error: 'Equalizer APO is not installed.' });
    await page.click('#audio-enhancement-row .switch');
    assert.deepEqual(await callsOf(mock, 'audio_set_enabled'), [{ enabled: true }]);
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent === 'Equalizer APO is not installed.');
    await page.waitForFunction((n) => window.__pexlorMock.calls.filter((c) => c.command === 'state_get').length > n, before);
    assert.equal(await page.$eval('#audio-enhancement', (n) => n.checked), false, 'the reload puts the switch back');

    await mock.reject('audio_apply_profile', {});
    await page.click('[data-profile="combat"]');
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent === 'Could not update the audio configuration.');
  });
});

test('playback devices: rows, badges, the show-all toggle and failures', async () => {
  const devices = [
    { id: 'dev-1', name: 'Speakers', deviceName: 'Realtek Audio', deviceType: 'Speakers', isDefault: true, isActive: true, hasApoEnabled: true },
    { id: 'dev-2', name: '<b id=x>y</b>', deviceName: '', deviceType: 'Headphones', isDefault: false, isActive: false, hasApoEnabled: false },
    { id: 'dev-3', name: '', deviceName: 'USB', deviceType: '' },
    { name: '' },
    { id: 'dev-5', name: 'Fifth' },
  ];
  await openRadar({ advanced: true, answers: { audio_list_devices: { devices } } }, async ({ page, mock }) => {
    const rows = () => page.$$eval('#audio-devices .audio-device', (list) => list.map((r) => [
      r.querySelector('.audio-device-name').textContent,
      r.querySelector('.audio-device-name').title,
      r.querySelector('.audio-device-detail')?.textContent ?? null,
      Array.from(r.querySelectorAll('.audio-badge'), (b) => b.textContent).join(','),
    ]));
    await page.waitForSelector('#audio-devices .audio-device');
    assert.deepEqual(await rows(), [
      ['Speakers', 'dev-1', 'Realtek Audio · Speakers', 'Default,Active,APO on'],
      ['<b id=x>y</b>', 'dev-2', 'Headphones', 'Inactive,APO off'],
      ['dev-3', 'dev-3', 'USB', 'Inactive,APO off'],
    ]);
    assert.equal(await page.$('#x'), null, 'a device name is text');
    assert.equal(await text(page, '#audio-devices-toggle'), 'Show all (5)');
    await page.click('#audio-devices-toggle');
    assert.deepEqual((await rows()).map((r) => r[0]), ['Speakers', '<b id=x>y</b>', 'dev-3', 'Playback device', 'Fifth']);
    assert.equal(await text(page, '#audio-devices-toggle'), 'Show less');
    await page.click('#audio-devices-toggle');
    assert.equal((await rows()).length, 3);

    const message = () => page.$eval('#audio-devices', (n) => n.textContent);
    const cases = [
      // answer or rejection, panel text
      [{ devices: [], error: 'enumeration failed: 0x80070005' }, 'Could not read playback devices: enumeration failed: 0x80070005'],
      [{}, 'No playback devices found.'],
      [{ devices: devices.slice(0, 3) }, null],
      [{ reject: {} }, 'Could not read playback devices: device enumeration failed'],
      [{ reject: 'command audio_list_devices not found' }, 'Could not read playback devices: command audio_list_devices not found'],
    ];
    for (const [answer, expected] of cases) {
      if (answer.reject !== undefined) await mock.reject('audio_list_devices', answer.reject);
      else await mock.answer('audio_list_devices', answer);
      const before = await message();
      await page.click('#audio-devices-refresh');
      await page.waitForFunction((b) => document.getElementById('audio-devices').textContent !== b, before);
      if (expected === null) {
        assert.equal((await rows()).length, 3);
        assert.equal(await shown(page, '#audio-devices-toggle'), false, 'three devices need no toggle');
      } else {
        assert.equal(await message(), expected);
      }
    }
    assert.equal(await page.$eval('#audio-devices-refresh', (n) => n.disabled), false);
  });
});
