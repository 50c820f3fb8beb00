'use strict';
// The Crosshair page against the mock host: what its controls send, what
// the preview shows, and what a snapshot brings back.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, slide, drag, afterThrottle, dotProfile, mergedInOrder } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

async function openCrosshair(body, options = {}) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="crosshair"]');
    await body(s);
  });
}

const value = (page, id) => page.$eval(`#${id}`, (n) => n.textContent);

test('a live slider sends its number at once and its final value after the throttle', async () => {
  await openCrosshair(async ({ page, mock }) => {
    // The page's clock stands still until the test moves it: on a slow machine
    // the trailing run could otherwise come before the first check.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    assert.deepEqual(await drag(page, [['opacity', 40], ['opacity', 41], ['opacity', 42]]), [1, 1, 1],
      'the first value goes at once, the rest wait');
    assert.deepEqual(await sentSettings(mock), [{ opacity: 0.4 }], 'as a number');
    assert.equal(await value(page, 'opacity-value'), '42%', 'labels follow at once');
    await page.clock.runFor(49);
    assert.deepEqual(await sentSettings(mock), [{ opacity: 0.4 }], 'not before the period ends');
    await page.clock.runFor(1);
    assert.deepEqual(await sentSettings(mock), [{ opacity: 0.4 }, { opacity: 0.42 }]);
    assert.equal(await page.evaluate(() => App.state.settings.opacity), 0.42);
    await page.clock.resume();

    const labels = [
      // slider, value, label id, label
      ['scale', 250, 'scale-value', '250%'],
      ['thickness', 3, 'thickness-value', '3'],
      ['offset-x', -12, 'offset-x-value', '-12'],
      ['dynamic-base', 44, 'dynamic-base-value', '44 px'],
      ['dynamic-expand', 300, 'dynamic-expand-value', '300 px/s'],
      ['dynamic-opacity', 50, 'dynamic-opacity-value', '50%'],
    ];
    for (const [id, v, labelId, label] of labels) {
      await afterThrottle(page);
      await slide(page, id, v);
      assert.equal(await value(page, labelId), label, id);
    }
    await afterThrottle(page);
    assert.deepEqual((await sentSettings(mock)).slice(2), [
      { scale: 250 }, { thickness: 3 }, { offsetX: -12 }, { dynamicBaseRadius: 44 }, { dynamicExpandSpeed: 300 },
      { dynamicOpacity: 0.5 }]);
  }, { clock: true });
});

test('two live keys moved in one window both reach the host', async () => {
  await openCrosshair(async ({ page, mock }) => {
    await drag(page, [['thickness', 2], ['thickness', 4], ['gap', 6]]);
    await afterThrottle(page);
    const sent = await sentSettings(mock);
    assert.deepEqual(sent, [{ thickness: 2 }, { thickness: 4, gap: 6 }]);
  }, { clock: true });
});

test('the overlay switch asks for a toggle and turns only with the next snapshot', async () => {
  await openCrosshair(async ({ page, mock }) => {
    await mock.emit('state:changed', snapshot({ settings: { overlayVisible: false, hotkeyToggle: 'Alt+C' } }));
    const on = () => page.$eval('#master-switch', (n) => n.classList.contains('on'));
    assert.equal(await on(), false);
    assert.equal(await value(page, 'crosshair-hotkey'), 'Alt+C');
    await page.click('#crosshair-hotkey');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'overlay_toggle'));
    await page.waitForTimeout(30);
    assert.equal(await on(), false, 'no change before the snapshot');
    await mock.emit('state:changed', snapshot({ settings: { overlayVisible: true } }));
    assert.equal(await on(), true);
    assert.equal(await value(page, 'crosshair-hotkey'), 'Not set');
    await mock.emit('state:changed', snapshot({ settings: { overlayVisible: 'yes' } }));
    assert.equal(await on(), false, 'only true is on');
  });
});

test('reset sends exactly the 18 keys in one full update', async () => {
  await openCrosshair(async ({ page, mock }) => {
    await mock.emit('state:changed', snapshot({ settings: { overlayVisible: true, scale: 300, dynamicShape: 'cross' } }));
    await page.click('#crosshair-reset');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
    assert.deepEqual(await sentSettings(mock), [{
      scale: 100, thickness: 0, gap: 0, offsetX: 0, offsetY: 0, opacity: 1, colorMask: null, outline: false,
      outlineColor: '#000000', dynamicEnabled: false, dynamicBaseRadius: 30, dynamicMaxRadius: 90,
      dynamicExpandSpeed: 250, dynamicRecoverSpeed: 120, dynamicOpacity: 0.85, dynamicColor: '#ffffff',
      dynamicThickness: 2, dynamicShape: 'ring',
    }]);
    assert.equal(await page.$eval('#scale', (n) => n.value), '100', 'the page draws the reset at once');
    assert.equal(await page.$eval('#master-switch', (n) => n.classList.contains('on')), true, 'the switch keeps its state');
  });
});

test('the preview is sized by the scale and held at 800 CSS pixels', async () => {
  await openCrosshair(async ({ page, mock }) => {
    const canvas = () => page.$eval('#crosshair-canvas', (c) => [c.width, c.height, c.style.width, c.style.height, c.style.transform]);
    const small = await dotProfile(page, 'small', 64);
    const big = await dotProfile(page, 'big', 100);
    const cases = [
      // profiles, active, settings, canvas
      [[small], 'small', { scale: 1000 }, [64, 64, '640px', '640px', 'translate(-5px, -5px)']],
      [[big], 'big', { scale: 1000 }, [100, 100, '800px', '800px', 'translate(-4px, -4px)']],
      [[small], 'small', {}, [64, 64, '64px', '64px', 'translate(-0.5px, -0.5px)']],
      [[small], 'small', { scale: 200, outline: true }, [66, 66, '132px', '132px', 'translate(-1px, -1px)']],
      [[], null, { scale: 1000 }, [1, 1, '0px', '0px', '']],
    ];
    for (const [profiles, active, settings, expected] of cases) {
      await mock.emit('state:changed', snapshot({ profiles, activeProfileId: active, settings }));
      assert.deepEqual(await canvas(), expected, JSON.stringify(settings) + ' ' + active);
    }

    await mock.emit('state:changed', snapshot({ profiles: [small], activeProfileId: 'small', settings: { scale: 100 } }));
    await slide(page, 'scale', 500);
    await page.waitForFunction(() => document.getElementById('crosshair-canvas').style.width === '320px');
    await slide(page, 'offset-x', 40);
    await page.waitForTimeout(80);
    assert.equal((await canvas())[2], '320px', 'an offset does not touch the preview');
  });
});

test('the preview shows the composed pixels', async () => {
  await openCrosshair(async ({ page, mock }) => {
    const profile = await dotProfile(page, 'dot', 9);
    await mock.emit('state:changed', snapshot({ profiles: [profile], activeProfileId: 'dot',
      settings: { thickness: 1, colorMask: '#ff0000' } }));
    const pixels = await page.evaluate(() => {
      const c = document.getElementById('crosshair-canvas');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const at = (x, y) => Array.from(d.slice((y * c.width + x) * 4, (y * c.width + x) * 4 + 4));
      return [at(4, 4), at(4, 3), at(3, 3)];
    });
    assert.deepEqual(pixels, [[255, 0, 0, 255], [255, 0, 0, 255], [0, 0, 0, 0]]);
  });
});

test('one broken profile leaves the rest of the page drawn', async () => {
  await openCrosshair(async ({ page, mock }) => {
    const good = await dotProfile(page, 'good', 16);
    const cases = [
      // name, pixels
      ['invalid Base64', '*** not base64 ***'],
      ['the wrong length', 'AAAA'],
    ];
    for (const [name, pixels] of cases) {
      await mock.emit('state:changed', snapshot({ profiles: [{ ...good, id: 'bad', pixels }, good], activeProfileId: 'bad',
        settings: { overlayVisible: true, thickness: 7, dynamicEnabled: true } }));
      const drawn = await page.evaluate(() => ({
        canvas: document.getElementById('crosshair-canvas').style.width,
        thickness: document.getElementById('thickness').value,
        switchOn: document.getElementById('master-switch').classList.contains('on'),
        dynamic: document.getElementById('dynamic-enabled').checked,
      }));
      assert.deepEqual(drawn, { canvas: '0px', thickness: '7', switchOn: true, dynamic: true }, name);
    }
  });
});

test('an animated crosshair offers no colour mask, a still one does', async () => {
  await openCrosshair(async ({ page, mock }) => {
    const still = await dotProfile(page, 'still', 16);
    const animated = { ...still, id: 'gif', animation: { frames: [{ pixels: still.pixels, delay: 100 }] } };
    const controls = () => page.evaluate(() => ({
      picker: document.getElementById('color-mask').value,
      pickerDisabled: document.getElementById('color-mask').disabled,
      clearDisabled: document.getElementById('clear-color-mask').disabled,
      hint: !document.getElementById('color-mask-hint').hidden,
    }));
    const cases = [
      // active, colorMask, controls
      ['still', '#00FF00', { picker: '#00ff00', pickerDisabled: false, clearDisabled: false, hint: false }],
      ['still', null, { picker: '#ffffff', pickerDisabled: false, clearDisabled: false, hint: false }],
      ['gif', null, { picker: '#000000', pickerDisabled: true, clearDisabled: true, hint: true }],
      ['gif', '#00ff00', { picker: '#000000', pickerDisabled: true, clearDisabled: true, hint: true }],
      ['still', '#00ff00', { picker: '#00ff00', pickerDisabled: false, clearDisabled: false, hint: false }],
    ];
    for (const [active, colorMask, expected] of cases) {
      await mock.emit('state:changed', snapshot({ profiles: [still, animated], activeProfileId: active, settings: { colorMask } }));
      assert.deepEqual(await controls(), expected, `${active} ${colorMask}`);
    }
    await page.click('#clear-color-mask');
    assert.deepEqual(await sentSettings(mock), [{ colorMask: null }], 'back on a still crosshair, the mask clears');
  });
});

test('the check row, switch, default buttons and shape picker send full updates', async () => {
  await openCrosshair(async ({ page, mock }) => {
    await page.click('label.check-row:has(#outline)');
    await page.click('#outline-color-default');
    await page.click('label.switch:has(#dynamic-enabled)');
    await page.click('#dynamic-color-default');
    await page.click('#dynamic-shape button[data-shape="square"]');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    const made = [
      { outline: true }, { outlineColor: '#000000' }, { dynamicEnabled: true }, { dynamicColor: '#ffffff' },
      { dynamicShape: 'square' }, { dynamicShape: 'ring' }, { dynamicShape: 'square' }, { dynamicShape: 'cross' },
    ];
    // Sent while one was still on its way, changes go as one write after it.
    const last = { ...made.at(-2), ...made.at(-1) };
    await page.waitForFunction((shape) => window.__pexlorMock.calls.some((c) =>
      c.command === 'settings_update' && c.args.partial.dynamicShape === shape), last.dynamicShape);
    const sent = await sentSettings(mock);
    assert.ok(mergedInOrder(made, sent), `in order: ${JSON.stringify(sent)}`);
    const picker = await page.$$eval('#dynamic-shape button', (list) => list.map((b) =>
      [b.dataset.shape, b.classList.contains('active'), b.getAttribute('aria-checked'), b.tabIndex, b === document.activeElement]));
    assert.deepEqual(picker, [
      ['ring', false, 'false', -1, false], ['cross', true, 'true', 0, true], ['square', false, 'false', -1, false]]);
  });
});

test('the ring preview shows the idle ring around the aim point', async () => {
  await openCrosshair(async ({ page, mock }) => {
    const profile = await dotProfile(page, 'dot', 16);
    const ring = () => page.$eval('#ring-preview', (n) => ({
      hidden: n.hidden, width: n.style.width, border: n.style.borderWidth, radius: n.style.borderRadius,
      opacity: n.style.opacity, image: n.style.backgroundImage !== 'none' && n.style.backgroundImage !== '' }));
    const cases = [
      // profiles, settings, ring
      [[profile], { dynamicEnabled: true }, { hidden: false, width: '62px', border: '2px', radius: '50%', opacity: '0.85', image: false }],
      [[profile], { dynamicEnabled: true, dynamicShape: 'square', dynamicBaseRadius: 0, dynamicThickness: 0 },
        { hidden: false, width: '3px', border: '1px', radius: '0px', opacity: '0.85', image: false }],
      [[profile], { dynamicEnabled: true, dynamicShape: 'cross', dynamicBaseRadius: 10, dynamicOpacity: 0.5 },
        { hidden: false, width: '22px', border: '0px', radius: '0px', opacity: '0.5', image: true }],
      [[], { dynamicEnabled: true }, { hidden: true }],
      [[profile], { dynamicEnabled: 1 }, { hidden: true }],
    ];
    for (const [profiles, settings, expected] of cases) {
      await mock.emit('state:changed', snapshot({ profiles, activeProfileId: 'dot', settings }));
      const got = await ring();
      assert.deepEqual(expected.hidden ? { hidden: got.hidden } : got, expected, JSON.stringify(settings));
    }

    const colours = [
      // shape, stored colour, what the ring is drawn in
      ['ring', '#FF0000', 'rgb(255, 0, 0)'],
      ['cross', 'red, url(http://127.0.0.1:9/leak)', 'rgb(255, 255, 255)'],
      ['square', null, 'rgb(255, 255, 255)'],
    ];
    for (const [shape, dynamicColor, drawn] of colours) {
      await mock.emit('state:changed', snapshot({ profiles: [profile], activeProfileId: 'dot',
        settings: { dynamicEnabled: true, dynamicShape: shape, dynamicColor } }));
      const style = await page.$eval('#ring-preview', (n) => `${n.style.borderColor} ${n.style.backgroundImage}`);
      assert.ok(style.includes(drawn) && !style.includes('url'), `${dynamicColor}: ${style}`);
    }

    await mock.emit('state:changed', snapshot({ profiles: [profile], activeProfileId: 'dot', settings: { dynamicEnabled: true } }));
    await slide(page, 'dynamic-base', 50);
    assert.equal((await ring()).width, '102px', 'a drag moves the ring at once');
  });
});
