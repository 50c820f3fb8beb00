'use strict';
// The Magnifier page against the mock host: the source list, the labels and
// the controls' rules, reset, and the preview lens on its stage.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, slide, afterThrottle, callsOf } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const SOURCES = [
  { id: 'Game <b>One</b>', kind: 'window', name: 'Game <b>One</b>' },
  { id: 'Notepad', kind: 'window', name: 'Notepad' },
];

async function openMagnifier(options, body) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="magnifier"]');
    await body(s);
  });
}

const options = (page) => page.$$eval('#magnifier-source option', (list) => list.map((o) => [o.value, o.textContent]));
const selected = (page) => page.$eval('#magnifier-source', (n) => n.value);
const tip = (page) => page.$eval('#magnifier-source-tip', (n) => n.dataset.tooltip);
const text = (page, id) => page.$eval(`#${id}`, (n) => n.textContent);

test('the source list: Auto first, then the answer in order; a stored window missing from it shows Auto', async () => {
  const state = snapshot({ settings: { magnifierSourceId: 'Gone', magnifierSourceName: 'Gone' } });
  await openMagnifier({ state, answers: { magnifier_list_sources: SOURCES } }, async ({ page, mock }) => {
    await page.waitForFunction(() => document.querySelectorAll('#magnifier-source option').length === 3);
    assert.deepEqual(await options(page), [['auto:focused', 'Auto'], ['Game <b>One</b>', 'Game <b>One</b>'], ['Notepad', 'Notepad']],
      'titles go in as text');
    assert.equal(await selected(page), 'auto:focused');
    assert.match(await tip(page), /^Auto captures whichever window/);
    assert.deepEqual(await sentSettings(mock), [], 'a missing window changes no setting');
    assert.deepEqual(await page.evaluate(() => [App.state.settings.magnifierSourceId, App.state.settings.magnifierSourceName]),
      ['Gone', 'Gone']);

    await page.selectOption('#magnifier-source', 'Notepad');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
    assert.deepEqual(await sentSettings(mock), [{ magnifierSourceId: 'Notepad', magnifierSourceName: 'Notepad' }]);
    assert.match(await tip(page), /^Captures the selected window/);
    await page.selectOption('#magnifier-source', 'auto:focused');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length === 2);
    assert.deepEqual((await sentSettings(mock))[1], { magnifierSourceId: 'auto:focused', magnifierSourceName: '' });

    // A stored window that is listed is selected; a refused refresh leaves Auto alone.
    await mock.emit('state:changed', snapshot({ settings: { magnifierSourceId: 'Notepad' } }));
    await page.click('#magnifier-source-refresh');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'magnifier_list_sources').length === 2);
    await page.waitForFunction(() => document.getElementById('magnifier-source').value === 'Notepad');
    await mock.reject('magnifier_list_sources', 'capture service gone');
    await page.click('#magnifier-source-refresh');
    await page.waitForFunction(() => document.querySelectorAll('#magnifier-source option').length === 1);
    assert.deepEqual(await options(page), [['auto:focused', 'Auto']]);
    assert.equal(await selected(page), 'auto:focused');
  });
});

test('a refused first listing leaves Auto alone', async () => {
  await openMagnifier({ rejections: { magnifier_list_sources: 'no' } }, async ({ page, mock }) => {
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'magnifier_list_sources'));
    await page.waitForTimeout(30);
    assert.deepEqual(await options(page), [['auto:focused', 'Auto']]);
    assert.deepEqual(await sentSettings(mock), []);
  });
});

test('a refused first state leaves the source list to its refresh button', async () => {
  await session.withPage('/index.html', { rejections: { state_get: 'no' }, answers: { magnifier_list_sources: SOURCES } }, async ({ page }) => {
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'state_get'));
    await page.waitForTimeout(50);
    const listings = () => page.evaluate(() => window.__pexlorMock.calls.filter((c) => c.command === 'magnifier_list_sources').length);
    assert.equal(await listings(), 0);
    await page.click('.rail-button[data-view="magnifier"]');
    await page.click('#magnifier-source-refresh');
    await page.waitForFunction(() => document.querySelectorAll('#magnifier-source option').length === 3);
    assert.equal(await listings(), 1);
  });
});

test('labels, following, the ring and its colour', async () => {
  await openMagnifier({ clock: true }, async ({ page, mock }) => {
    assert.deepEqual([await text(page, 'magnifier-zoom-value'), await text(page, 'magnifier-size-value'),
      await text(page, 'magnifier-pos-x-value')], ['2.0×', '280 px', '50%'], 'from an empty section');
    await mock.emit('state:changed', snapshot({ settings: { magnifierZoom: 3.5, magnifierSize: 333, magnifierPosX: 0.123, hotkeyMagnifier: 'Alt+M' } }));
    assert.deepEqual([await text(page, 'magnifier-zoom-value'), await text(page, 'magnifier-size-value'),
      await text(page, 'magnifier-pos-x-value'), await text(page, 'magnifier-hotkey')], ['3.5×', '333 px', '12%', 'Alt+M']);
    assert.equal(await page.$eval('#magnifier-pos-x', (n) => n.value), '12');

    await slide(page, 'magnifier-zoom', 4.2);
    assert.equal(await text(page, 'magnifier-zoom-value'), '4.2×', 'the label follows at once');
    await afterThrottle(page);
    await slide(page, 'magnifier-pos-y', 80);
    await afterThrottle(page);
    assert.deepEqual(await sentSettings(mock), [{ magnifierZoom: 4.2 }, { magnifierPosY: 0.8 }]);

    const rules = () => page.evaluate(() => [
      document.getElementById('magnifier-pos-x').disabled, document.getElementById('magnifier-pos-y').disabled,
      getComputedStyle(document.getElementById('magnifier-pos-x').closest('.field')).opacity,
      document.getElementById('magnifier-ring-color').disabled, document.getElementById('magnifier-ring-color-default').disabled,
      [...document.getElementById('magnifier-lens').classList].sort().join(' '),
    ]);
    assert.deepEqual(await rules(), [false, false, '1', false, false, 'magnifier-lens']);
    await page.click('#magnifier-follow-cursor');
    assert.deepEqual((await rules()).slice(0, 3), [true, true, '0.5'], 'following disables both positions');
    await page.click('#magnifier-show-ring');
    await page.selectOption('#magnifier-shape', 'square');
    assert.deepEqual((await rules()).slice(3), [true, true, 'magnifier-lens no-ring square'], 'no ring: no picker, no default');
    assert.deepEqual((await sentSettings(mock)).slice(2),
      [{ magnifierFollowCursor: true }, { magnifierShowRing: false }, { magnifierShape: 'square' }]);
    // A word the store does not list draws as the default, and the select says so.
    await mock.emit('state:changed', snapshot({ settings: { magnifierShowRing: false, magnifierShape: 'Square' } }));
    assert.deepEqual([await page.$eval('#magnifier-shape', (n) => n.value), (await rules())[5]], ['circle', 'magnifier-lens no-ring']);
    await mock.emit('state:changed', snapshot({ settings: { magnifierShowRing: false, magnifierShape: 'square' } }));
    assert.deepEqual([await page.$eval('#magnifier-shape', (n) => n.value), (await rules())[5]], ['square', 'magnifier-lens no-ring square']);

    // The picker moves the preview's ring alone and sends on release.
    await page.click('#magnifier-show-ring');
    await slide(page, 'magnifier-ring-color', '#ff0000');
    const ring = () => page.$eval('#magnifier-lens', (n) => getComputedStyle(n).borderTopColor);
    assert.equal(await ring(), 'rgb(255, 0, 0)');
    assert.equal((await sentSettings(mock)).length, 6, 'nothing sent while the picker moves');
    await page.$eval('#magnifier-ring-color', (n) => n.dispatchEvent(new Event('change', { bubbles: true })));
    assert.deepEqual((await sentSettings(mock))[6], { magnifierRingColor: '#ff0000' });
    await page.click('#magnifier-ring-color-default');
    assert.deepEqual((await sentSettings(mock))[7], { magnifierRingColor: '#ffffff' });
    assert.equal(await ring(), 'rgb(255, 255, 255)');
  });
});

test('reset sends its ten keys, then lists the sources again', async () => {
  await openMagnifier({ answers: { magnifier_list_sources: SOURCES } }, async ({ page, mock }) => {
    await page.waitForFunction(() => document.querySelectorAll('#magnifier-source option').length === 3);
    await page.click('#magnifier-reset');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'magnifier_list_sources').length === 2);
    const calls = (await mock.calls()).map((c) => c.command).filter((c) => c !== 'state_get' && !c.startsWith('cursor_') && !c.startsWith('audio_'));
    assert.deepEqual(calls, ['magnifier_list_sources', 'settings_update', 'magnifier_list_sources']);
    assert.deepEqual(await sentSettings(mock), [{
      magnifierZoom: 2, magnifierSize: 280, magnifierPosX: 0.5, magnifierPosY: 0.5, magnifierFollowCursor: false,
      magnifierShape: 'circle', magnifierShowRing: true, magnifierRingColor: '#ffffff', magnifierSourceId: 'auto:focused',
      magnifierSourceName: '',
    }]);
  });
});

// The lens as placed on the stage, from the style the page wrote.
const lensBox = (page) => page.$eval('#magnifier-lens', (n) => [n.style.left, n.style.top, n.style.width, n.style.height,
  n.style.backgroundSize, n.style.backgroundPosition]);

test('the preview: a stage-sized scene, the lens placed on it and following the pointer', async () => {
  const state = snapshot({ settings: { magnifierZoom: 2, magnifierSize: 200, magnifierPosX: 0.5, magnifierPosY: 0.5 } });
  await openMagnifier({ state }, async ({ page, mock }) => {
    const stage = await page.$eval('#magnifier-scene', (n) => { const r = n.getBoundingClientRect(); return { w: r.width, h: r.height, x: r.x, y: r.y }; });
    await page.waitForFunction(() => document.getElementById('magnifier-lens').style.width !== '');
    const scene = await page.evaluate(async () => {
      const url = /url\("(.*)"\)/.exec(document.getElementById('magnifier-scene').style.backgroundImage)[1];
      const image = new Image();
      image.src = url;
      await image.decode();
      const c = document.createElement('canvas');
      c.width = image.width;
      c.height = image.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(image, 0, 0);
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
      return { w: image.width, h: image.height, first: at(0, 0), second: at(10, 0), below: at(10, 10) };
    });
    assert.deepEqual([scene.w, scene.h], [Math.round(stage.w), Math.round(stage.h)], 'drawn 1:1 with the stage');
    assert.deepEqual([scene.first, scene.second, scene.below], [[0x24, 0x26, 0x2a], [0x1b, 0x1d, 0x20], [0x24, 0x26, 0x2a]],
      'cells with an even column plus row in --bg-3');

    const at = (cx, cy) => [`${cx - 100}px`, `${cy - 100}px`, '200px', '200px', `${stage.w * 2}px ${stage.h * 2}px`,
      `${100 - cx * 2}px ${100 - cy * 2}px`];
    assert.deepEqual(await lensBox(page), at(stage.w / 2, stage.h / 2));

    await page.mouse.move(stage.x + 150, stage.y + 170);
    await page.waitForTimeout(50);
    assert.deepEqual(await lensBox(page), at(stage.w / 2, stage.h / 2), 'without following the pointer is not followed');
    await mock.emit('state:changed', snapshot({ settings: { magnifierZoom: 2, magnifierSize: 200, magnifierFollowCursor: true } }));
    assert.deepEqual(await lensBox(page), at(150, 170), 'the last pointer position counts once following');
    await page.mouse.move(stage.x + 5, stage.y + 5);
    await page.waitForFunction((left) => document.getElementById('magnifier-lens').style.left === left, '0px');
    assert.deepEqual(await lensBox(page), at(100, 100), 'clamped into the stage');
  });
});

test('a window resize makes one scene per frame, at the new size', async () => {
  await openMagnifier({}, async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('magnifier-lens').style.width !== '');
    const encodes = await page.evaluate(async () => {
      let count = 0;
      const original = HTMLCanvasElement.prototype.toDataURL;
      HTMLCanvasElement.prototype.toDataURL = function (...args) { count++; return original.apply(this, args); };
      for (let i = 0; i < 5; i++) window.dispatchEvent(new Event('resize'));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return count;
    });
    assert.equal(encodes, 1);
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction(() => {
      const scene = document.getElementById('magnifier-scene');
      const image = new Image();
      image.src = /url\("(.*)"\)/.exec(scene.style.backgroundImage)[1];
      return image.complete && image.width === Math.round(scene.getBoundingClientRect().width);
    });
  });
});
