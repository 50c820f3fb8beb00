'use strict';
// The settings window as it opens on a small screen: 1180 × 724 is the launch
// size less the bar a browser may show above the page. Every page must show
// all of its controls there, by layout or by scrolling, and no page may rely
// on the machine having an emoji or symbol font for its icons.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const VIEWPORT = { width: 1180, height: 724 };
const PIXEL = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

// One bind of each kind, so that every card face is drawn.
function state() {
  const base = snapshot();
  const bind = (id, kind, extra = {}) => ({ id, name: id, kind, hotkey: '', favorite: false, createdAt: 1, updatedAt: 1,
    text: '', color: '#ffffff', textSize: 0, asset: null, width: 0, height: 0, animated: false, scale: 0, volume: 0,
    durationMs: 0, ...extra });
  return { ...base, binds: [bind('words', 'text', { text: 'GG' }), bind('picture', 'image', { asset: 'a.png' }),
    bind('noise', 'sound', { asset: 'a.wav' })] };
}

const views = (page) => page.$$eval('.rail-button[data-view]', (list) => list.map((b) => b.dataset.view));

// Controls and headings of the active page that cannot be brought into the
// window: after scrolling them into view they still lie outside it, or are
// cut off by a box that clips without scrolling.
function unreachable(page) {
  return page.evaluate(() => {
    const view = document.querySelector('.view.active');
    const found = [];
    const targets = view.querySelectorAll('button, input, select, textarea, canvas, h2, .home-tile');
    for (const node of targets) {
      if (!node.checkVisibility({ visibilityProperty: true }) || node.closest('[hidden]')) continue;
      node.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = node.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      // A box taller than the window, or than a box that scrolls it, shows
      // its top; the rest scrolls on.
      const cut = (b) => r.top < b.top - 0.5 || Math.min(r.bottom, r.top + b.bottom - b.top) > b.bottom + 0.5;
      let clipped = cut({ top: 0, bottom: innerHeight });
      for (let box = node.parentElement; box && !clipped; box = box.parentElement) {
        if (getComputedStyle(box).overflowY !== 'visible') clipped = cut(box.getBoundingClientRect());
      }
      if (clipped) {
        const name = node.id || node.getAttribute('aria-label') || node.textContent.trim().slice(0, 30) || node.className;
        found.push(`${node.tagName.toLowerCase()} "${name}" at ${Math.round(r.top)}..${Math.round(r.bottom)}`);
      }
    }
    return found;
  });
}

test('every page shows all of its controls in a 724-pixel-high window', async () => {
  await session.withPage('/index.html', { viewport: VIEWPORT, state: state(), answers: { bind_preview: { dataUrl: `data:image/png;base64,${PIXEL}` } } }, async ({ page }) => {
    await appReady(page);
    const faults = {};
    for (const view of await views(page)) {
      await page.click(`.rail-button[data-view="${view}"]`);
      await page.waitForSelector(`#view-${view}.active`);
      const lost = await unreachable(page);
      if (lost.length > 0) faults[view] = lost;
    }
    assert.deepEqual(faults, {});

    // Two rows of Home tiles show whole without scrolling (its scroll bar is hidden).
    await page.click('.rail-button[data-view="home"]');
    const tiles = await page.$$eval('.home-tile', (list) => list.map((tile) => {
      const r = tile.getBoundingClientRect();
      return [tile.dataset.tile, r.bottom <= innerHeight && r.width - r.height < 40];
    }));
    assert.deepEqual(tiles, [['crosshair', true], ['magnifier', true], ['cursor', true], ['radar', true], ['status', true]]);
  });
});

// Characters that Latin text faces do not carry: technical signs, shapes,
// dingbats, supplemental arrows and the emoji planes.
const SYMBOL = /[\u2300-\u2BFF\uFE0F\u{1F000}-\u{1FAFF}]/u;

test('no page draws an icon from a font: buttons and signs are SVG', async () => {
  await session.withPage('/index.html', { viewport: VIEWPORT, state: state() }, async ({ page }) => {
    await appReady(page);
    const seen = [];
    const collect = async (where) => {
      const texts = await page.evaluate((source) => {
        const found = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (new RegExp(source, 'u').test(node.data)) found.push(`${node.parentElement.className}: ${node.data.trim()}`);
        }
        for (const element of document.querySelectorAll('[data-tooltip], [title], [aria-label]')) {
          const value = `${element.dataset.tooltip || ''}${element.title || ''}${element.getAttribute('aria-label') || ''}`;
          if (new RegExp(source, 'u').test(value)) found.push(`${element.className} attribute: ${value}`);
        }
        return found;
      }, SYMBOL.source);
      for (const text of texts) seen.push(`${where}: ${text}`);
    };
    for (const view of await views(page)) {
      await page.click(`.rail-button[data-view="${view}"]`);
      await page.waitForSelector(`#view-${view}.active`);
      await collect(view);
    }
    // The Library page's dialogs carry their own copy and paste buttons.
    await page.click('.rail-button[data-view="library"]');
    await page.hover('.library-card');
    await page.click('.library-card [data-action="share"]');
    await page.waitForSelector('.dialog .copy-button svg');
    await collect('share dialog');
    await page.keyboard.press('Escape');
    assert.deepEqual(seen, []);

    // The signs that replaced the glyphs are drawn, not empty boxes.
    await page.click('.rail-button[data-view="binds"]');
    const drawn = await page.$$eval('.bind-card', (cards) => cards.map((card) => [card.dataset.bindId,
      Array.from(card.querySelectorAll('svg[data-icon]'), (svg) => {
        const r = svg.getBoundingClientRect();
        return `${svg.dataset.icon} ${r.width > 0 && r.height > 0 ? 'drawn' : 'empty'}`;
      })]));
    assert.deepEqual(drawn, [
      ['words', ['play drawn', 'edit drawn', 'delete drawn']],
      ['picture', ['play drawn', 'edit drawn', 'delete drawn']],
      ['noise', ['sound drawn', 'play drawn', 'edit drawn', 'delete drawn']],
    ]);
  });
});
