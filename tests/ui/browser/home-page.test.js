'use strict';
// The Home page against the mock host: the tiles' switches and their error
// paths, opening a page from a miniature, the crosshair fit and ring, the
// guard against unreadable pictures, and rendering after a resize.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, dotProfile, toastText, callsOf } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

async function openHome(options, body) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await body(s);
  });
}

const tileState = (page, tile) => page.evaluate((t) => [document.getElementById(`home-${t}-switch`).checked,
  document.getElementById(`home-${t}-state`).textContent], tile);

test('the crosshair and radar switches invoke their commands; a refusal toasts, reloads and flips back', async () => {
  const cases = [
    // tile, command, argument, setting read back, refusal, toast (its own words, else the tile's)
    ['crosshair', 'overlay_set_visible', 'visible', (s) => s.settings.overlayVisible, 'overlay thread gone', 'overlay thread gone'],
    ['radar', 'audio_set_overlay', 'enabled', (s) => s.audio.overlayEnabled, {}, 'Could not update the audio radar'],
  ];
  const state = snapshot({ settings: { overlayVisible: false, audio: { overlayEnabled: false, hotkeyAudio: 'Alt+R' } } });
  for (const [tile, command, key, readBack, refusal, message] of cases) {
    await openHome({ state }, async ({ page, mock }) => {
      assert.deepEqual(await tileState(page, tile), [false, 'Off']);
      await page.click(`#home-${tile}-switch`);
      assert.deepEqual(await tileState(page, tile), [true, 'On'], 'the tile turns at once');
      await page.waitForFunction((c) => window.__pexlorMock.calls.some((x) => x.command === c), command);
      assert.deepEqual(await callsOf(mock, command), [{ [key]: true }]);
      assert.deepEqual(await sentSettings(mock), [], 'not a settings update');

      await mock.reject(command, refusal);
      await page.click(`#home-${tile}-switch`);
      await page.waitForFunction(() => window.__pexlorMock.calls.filter((x) => x.command === 'state_get').length === 2);
      assert.deepEqual(await toastText(page), [message, true]);
      // The refused turn is not kept: the tile shows what the fresh state holds
      // (the radar's accepted first turn is stored, so its tile flips back on).
      const stored = readBack(await page.evaluate(() => App.state));
      await page.waitForFunction(([t, on]) => document.getElementById(`home-${t}-switch`).checked === on, [tile, stored]);
      assert.deepEqual(await tileState(page, tile), [stored, stored ? 'On' : 'Off'], 'the fresh state decides');
    });
  }
});

test('the cursor and status switches send their whole sections, keys the page does not know included', async () => {
  const cursor = { enabled: false, source: 'preset', preset: 'ring', opacity: 0.8, futureKey: [1, 2] };
  const status = { enabled: false, textSize: 30, corner: 'nowhere', futureKey: 'kept' };
  await openHome({ state: snapshot({ settings: { cursor, status } }) }, async ({ page, mock }) => {
    // The Cursor page completes the section in the page state; Home sends what it holds.
    const held = await page.evaluate(() => JSON.parse(JSON.stringify(App.state.settings.cursor)));
    assert.deepEqual([held.futureKey, held.preset, held.opacity], [[1, 2], 'ring', 0.8]);
    await page.click('#home-cursor-switch');
    await page.click('#home-status-switch');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length === 2);
    const [first, second] = await sentSettings(mock);
    assert.deepEqual(first, { cursor: { ...held, enabled: true } });
    assert.deepEqual(second, { status: {
      enabled: true, compact: false, textSize: 24, opacity: 92, corner: 'top_right', showAppearance: true,
      showMagnifier: true, showRadar: true, showCursor: true, showProfile: true, showFps: false, showConnection: false,
      showPing: false, showLoss: false, pingHost: '1.1.1.1', pingIntervalMs: 1000, futureKey: 'kept',
    } });
    assert.deepEqual([await tileState(page, 'cursor'), await tileState(page, 'status')], [[true, 'On'], [true, 'On']]);
  });
});

test('a click, Enter or Space on a miniature opens its page', async () => {
  await openHome({}, async ({ page }) => {
    const active = () => page.$eval('ui-page.active', (n) => n.id);
    const tiles = [['crosshair', 'view-crosshair'], ['magnifier', 'view-magnifier'], ['cursor', 'view-cursor'],
      ['radar', 'view-audio'], ['status', 'view-status']];
    for (const [tile, view] of tiles) {
      for (const how of ['click', 'Enter', ' ']) {
        await page.click('.rail-button[data-view="home"]');
        if (how === 'click') await page.click(`#home-${tile}-mini`);
        else {
          await page.focus(`#home-${tile}-mini`);
          await page.keyboard.press(how === ' ' ? 'Space' : how);
        }
        assert.equal(await active(), view, `${tile} by ${how}`);
      }
    }
    assert.equal(await page.$eval('#home-radar-mini', (n) => n.getAttribute('aria-label')), 'Open the Radar page');
    // Space's own action would scroll the page; it is prevented.
    await page.click('.rail-button[data-view="home"]');
    const prevented = await page.evaluate(() => {
      const e = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
      document.getElementById('home-status-mini').dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true);
  });
});

const canvasLook = (page) => page.$eval('#home-crosshair-canvas', (c) => [c.width, c.height, c.style.width, c.style.height, c.style.transform]);
const ringLook = (page) => page.$eval('#home-crosshair-ring', (n) => (n.hidden ? null : [n.style.width, n.style.borderTopWidth, n.dataset.shape]));

test('the crosshair tile: 78 % fit, the ring at most 86 %, 240 × 240 before layout', async () => {
  await openHome({}, async ({ page, mock }) => {
    const box = await page.$eval('#home-crosshair-mini', (n) => [n.clientWidth, n.clientHeight]);
    // A wide picture: 64 × 32 with one middle pixel.
    const wide = await page.evaluate(() => {
      const r = Raster.createRaster(64, 32);
      Raster.setPixel(r, 32, 16, 255, 255, 255, 255);
      return { id: 'wide', name: 'Wide', width: 64, height: 32, pixels: Raster.rasterToBase64(r), animation: null };
    });
    const fit = Math.min(box[0] * 0.78 / 64, box[1] * 0.78 / 32);
    const w = Math.round(64 * fit);
    const h = Math.round(32 * fit);
    const ring = { dynamicEnabled: true, dynamicBaseRadius: 10, dynamicThickness: 2, dynamicShape: 'cross' };
    await mock.emit('state:changed', snapshot({ profiles: [wide], activeProfileId: 'wide', settings: ring }));
    assert.deepEqual(await canvasLook(page), [64, 32, `${w}px`, `${h}px`, 'translate(-0.781%, -1.563%)']);
    assert.ok(Math.abs(w - box[0] * 0.78) <= 1 || Math.abs(h - box[1] * 0.78) <= 1, `${w} × ${h} in ${box}`);
    const scale = w / 64;
    const [crossSize, crossBorder, crossShape] = await ringLook(page);
    assert.deepEqual([Math.abs(parseFloat(crossSize) - 22 * scale) < 0.01, crossBorder, crossShape], [true, '0px', 'cross']);

    await mock.emit('state:changed', snapshot({ profiles: [wide], activeProfileId: 'wide',
      settings: { ...ring, dynamicShape: 'star', dynamicBaseRadius: 300, dynamicThickness: 5 } }));
    const limit = 0.86 * Math.min(...box);
    const [size, border, shape] = await ringLook(page);
    assert.ok(Math.abs(parseFloat(size) - limit) < 0.01 && Math.abs(parseFloat(border) - 5 * scale) < 0.01, `${size} ${border}`);
    assert.equal(shape, 'ring', 'an unknown shape is a ring');

    await mock.emit('state:changed', snapshot({ profiles: [wide], activeProfileId: 'wide', settings: { dynamicEnabled: false } }));
    assert.equal(await ringLook(page), null);

    // Hidden, the tile has no size: 240 × 240 stands in for it.
    await page.click('.rail-button[data-view="crosshair"]');
    const square = await dotProfile(page, 'square', 64);
    await mock.emit('state:changed', snapshot({ profiles: [square], activeProfileId: 'square' }));
    assert.deepEqual((await canvasLook(page)).slice(2, 4), ['187px', '187px']);
    await page.click('.rail-button[data-view="home"]');
    const shown = Math.round(64 * Math.min(...box) * 0.78 / 64);
    assert.deepEqual((await canvasLook(page)).slice(2, 4), [`${shown}px`, `${shown}px`], 'fitted to the real tile once shown');
  });
});

test('an unreadable active picture leaves the crosshair tile empty and the other tiles drawn', async () => {
  await openHome({}, async ({ page, mock }) => {
    const good = await dotProfile(page, 'good', 16);
    const cases = [
      ['bad Base64', { pixels: '***not base64***' }],
      ['a side of 0', { width: 0 }],
      ['a wrong length', { width: 15 }],
      ['no pixels', { pixels: null }],
    ];
    for (const [what, change] of cases) {
      const broken = { ...good, ...change };
      const status = { showProfile: true };
      await mock.emit('state:changed', snapshot({ profiles: [broken], activeProfileId: 'good',
        settings: { dynamicEnabled: true, status, hotkeyStatus: what, magnifierShape: 'square' } }));
      assert.deepEqual(await canvasLook(page), [1, 1, '0px', '0px', ''], what);
      assert.equal(await ringLook(page), null, `${what}: no ring`);
      assert.equal(await page.$eval('#home-status-hotkey', (n) => n.textContent), what, `${what}: later tiles render`);
      assert.equal(await page.$eval('#home-status-head', (n) => n.textContent), 'good');
      assert.equal(await page.$eval('#home-magnifier-lens', (n) => n.classList.contains('square')), true);
    }
    await mock.emit('state:changed', snapshot({ profiles: [], activeProfileId: null, settings: { dynamicEnabled: true } }));
    assert.deepEqual([await canvasLook(page), await ringLook(page)], [[1, 1, '0px', '0px', ''], null], 'an empty library');
  });
});

test('the magnifier, cursor and status tiles follow the state', async () => {
  await openHome({}, async ({ page, mock }) => {
    await mock.emit('state:changed', snapshot({ magnifierActive: true, settings: {
      magnifierZoom: 3.5, magnifierShowRing: false, magnifierRingColor: '#ff0000', hotkeyMagnifier: 'Alt+M',
      status: { compact: true, showFps: true }, hotkeyCursor: '',
    }, statusMetrics: { fps: 7, network: null } }));
    const lens = await page.$eval('#home-magnifier-lens', (n) => [n.style.backgroundSize, n.classList.contains('no-ring'),
      getComputedStyle(n).borderTopColor]);
    assert.deepEqual(lens, ['70px 70px', true, 'rgba(0, 0, 0, 0)']);
    assert.deepEqual(await page.evaluate(() => ['magnifier-state', 'magnifier-hotkey', 'cursor-hotkey'].map((id) =>
      document.getElementById(`home-${id}`).textContent)), ['Hotkey only', 'Alt+M', 'Not set']);
    assert.equal(await page.$eval('#home-magnifier-mini', (n) => n.querySelector('input')), null, 'no switch');
    assert.equal(await page.$eval('#home-status-body', (n) => n.textContent),
      'Cross  |  Appearance ON  |  Magnifier ON  |  Radar OFF  |  Cursor OFF  |  FPS   7');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('home-status-mock').classList.contains('compact'),
      document.getElementById('home-status-head').hidden]), [true, true], 'one line: the name leads the line, not a head');

    // The cursor tile shows the Cursor page's picture, or the arrow without one.
    const cursorTile = () => page.evaluate(() => {
      const img = document.getElementById('home-cursor-image');
      return [!img.checkVisibility(), !document.getElementById('home-cursor-arrow').checkVisibility(), img.style.filter !== '',
        document.getElementById('home-cursor-animated').hidden];
    });
    const thumbnail = (thumb) => page.evaluate((t) => {
      window.Cursor = Object.assign({}, window.Cursor, { thumbnail: () => t });
      Home.render();
    }, thumb);
    await thumbnail({ url: 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==', opacity: 0.5, outline: true, outlineColor: '#00ff00', animated: true });
    assert.deepEqual(await cursorTile(), [false, true, true, false]);
    assert.match(await page.$eval('#home-cursor-image', (n) => n.style.filter), /drop-shadow\(rgb\(0, 255, 0\) 1px 0px 0px\)/);
    await thumbnail({ url: '', opacity: 1, outline: true, outlineColor: '#00ff00', animated: false });
    assert.deepEqual(await cursorTile(), [true, false, false, true], 'no picture: the arrow');
    assert.equal(await page.$eval('#home-cursor-image', (n) => n.hasAttribute('src')), false);
  });
});

test('a resize renders the tiles once, 80 ms after the last one', async () => {
  await session.withPage('/index.html', { clock: true }, async ({ page }) => {
    await appReady(page);
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await page.evaluate(() => {
      window.__builds = 0;
      const original = Crosshair.buildCrosshairRaster;
      Crosshair.buildCrosshairRaster = (p) => { window.__builds++; return original(p); };
    });
    const builds = () => page.evaluate(() => window.__builds);
    const resize = () => page.evaluate(() => window.dispatchEvent(new Event('resize')));
    for (let i = 0; i < 4; i++) {
      await resize();
      await page.clock.runFor(50);
    }
    assert.equal(await builds(), 0, 'nothing while the resize goes on');
    await page.clock.runFor(29);
    assert.equal(await builds(), 0);
    await page.clock.runFor(1);
    assert.equal(await builds(), 1, 'once, 80 ms after the last');
    await page.clock.runFor(500);
    assert.equal(await builds(), 1);

    await page.evaluate(() => document.querySelector('.rail-button[data-view="crosshair"]').click());
    const before = await builds();
    await resize();
    await page.clock.runFor(200);
    assert.equal(await builds(), before, 'only while Home shows');
    await page.clock.resume();
  });
});
