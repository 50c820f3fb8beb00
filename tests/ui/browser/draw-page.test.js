'use strict';
// The Draw page against the mock host, driven through the pointer on the
// editing canvas: stamps, strokes, shapes, undo, zoom, layers and the save.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, slide, eventually, framesDrawn } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

async function openDraw(body, options = {}) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="draw"]');
    await body(s);
  });
}

// A fresh w × h canvas, as the Library's New does.
function fresh(page, width = 64, height = width) {
  return page.evaluate(([w, h]) => Draw.loadRaster(Raster.createRaster(w, h), ''), [width, height]);
}

// The window point at the middle of a cell.
async function cellPoint(page, x, y) {
  const box = await page.$eval('#draw-canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, zoom: r.width / Draw.getRaster().width };
  });
  return { x: box.left + (x + 0.5) * box.zoom, y: box.top + (y + 0.5) * box.zoom };
}

// A press, moves through the cells (each with `steps` pointer moves), a release.
async function stroke(page, cells, steps = 1) {
  const first = await cellPoint(page, ...cells[0]);
  await page.mouse.move(first.x, first.y);
  await page.mouse.down();
  for (const cell of cells.slice(1)) {
    const p = await cellPoint(page, ...cell);
    await page.mouse.move(p.x, p.y, { steps });
  }
  await page.mouse.up();
}

const setBrushSize = (page, v) => slide(page, 'draw-brush-size-slider', v);
const setBrushOpacity = (page, v) => slide(page, 'draw-brush-opacity-slider', v);

function bounds(page) {
  return page.evaluate(() => Raster.contentBounds(Draw.getRaster()));
}

// The distinct alphas above 0 of the flattened picture, and how many cells carry one.
function alphas(page) {
  return page.evaluate(() => {
    const data = Draw.getRaster().data;
    const seen = new Set();
    let cells = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) { seen.add(data[i]); cells++; }
    return { values: [...seen].sort((a, b) => a - b), cells };
  });
}

function alphaAt(page, x, y) {
  return page.evaluate(([cx, cy]) => Raster.getPixel(Draw.getRaster(), cx, cy)[3], [x, y]);
}

// The calls after start-up's state_get, without the arguments of state_get.
async function callsSince(mock, from) {
  return (await mock.calls()).slice(from).map((c) => [c.command, c.args]);
}

const toastText = (page) => page.$eval('.toast', (n) => [n.textContent, n.classList.contains('error')]);

async function saveAndSettle(page) {
  await page.click('#draw-save');
  await page.waitForFunction(() => !document.getElementById('draw-save').disabled
    && document.querySelector('.toast.show'));
}

test('a pen stamp covers the brush block around the pressed cell', async () => {
  await openDraw(async ({ page }) => {
    const cases = [
      // brush size, painted block
      [1, { minX: 10, minY: 10, maxX: 10, maxY: 10 }],
      [2, { minX: 10, minY: 10, maxX: 11, maxY: 11 }],
      [3, { minX: 9, minY: 9, maxX: 11, maxY: 11 }],
      [4, { minX: 9, minY: 9, maxX: 12, maxY: 12 }],
    ];
    for (const [size, block] of cases) {
      await fresh(page);
      await setBrushSize(page, size);
      await stroke(page, [[10, 10]]);
      assert.deepEqual(await bounds(page), block, `size ${size}`);
    }
    assert.equal(await page.$eval('#draw-brush-size', (b) => b.title), 'Brush size — 4 px');
    assert.equal(await page.$eval('#draw-brush-size-badge', (b) => b.textContent), '4');
  });
});

// The brush-size box sat in the page with nothing holding it: Tab walked
// out of it onto the tools behind, which still took clicks and keys.
test('the brush-size dialog holds the keyboard until Escape, Done or a click beside it closes it', async () => {
  await openDraw(async ({ page }) => {
    const held = () => page.evaluate(() => {
      const box = document.querySelector('#draw-brush-dialog .brush-dialog');
      const stops = Array.from(box.querySelectorAll('input, button'));
      return {
        open: !document.getElementById('draw-brush-dialog').hidden,
        focus: stops.indexOf(document.activeElement),
        box: box.closest('[inert]') !== null,
        sizeButton: document.getElementById('draw-brush-size').closest('[inert]') !== null,
        rail: document.querySelector('.rail-button[data-view="home"]').closest('[inert]') !== null,
      };
    });
    const closers = [
      ['Escape', () => page.keyboard.press('Escape')],
      ['Done', () => page.click('#draw-brush-done')],
      ['a click on the overlay', () => page.mouse.click(5, 5)],
    ];
    for (const [how, close] of closers) {
      await page.click('#draw-brush-size');
      await page.waitForSelector('#draw-brush-dialog .brush-dialog', { state: 'visible' });
      // The size slider 0, Done 1: from the slider, Tab twice comes round to it.
      assert.deepEqual(await held(), { open: true, focus: 0, box: false, sizeButton: true, rail: true }, how);
      const walk = [];
      for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab']) {
        await page.keyboard.press(key);
        walk.push((await held()).focus);
      }
      assert.deepEqual(walk, [1, 0, 1, 0], `${how}: Tab stays in the box`);
      await close();
      await page.waitForSelector('#draw-brush-dialog', { state: 'hidden' });
      assert.deepEqual(await held(), { open: false, focus: -1, box: false, sizeButton: false, rail: false }, `${how}: released`);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'draw-brush-size', `${how}: focus given back`);
      assert.equal(await page.$('[inert]'), null, `${how}: nothing left inert`);
    }
  });
});

test('a translucent stroke keeps one alpha however often it passes; the next stroke blends again', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    await setBrushOpacity(page, 50);
    await setBrushSize(page, 3);
    // Slowly there and back over the same cells: many moves per cell.
    await stroke(page, [[5, 20], [30, 20], [5, 20], [30, 22]], 40);
    const first = await alphas(page);
    assert.deepEqual(first.values, [128]);
    assert.ok(first.cells >= 26 * 3, `${first.cells} cells painted`);
    await stroke(page, [[5, 20], [30, 20]], 10);
    assert.equal(await alphaAt(page, 10, 20), 191, '128 over 128');

    await page.click('[data-tool="eraser"]');
    await setBrushOpacity(page, 100);
    await stroke(page, [[10, 20]]);
    assert.deepEqual(await page.evaluate(() => Raster.getPixel(Draw.getRaster(), 10, 20)), [0, 0, 0, 0], 'the eraser clears');
  });
});

test('a translucent line and circle have one alpha along their whole length', async () => {
  await openDraw(async ({ page }) => {
    for (const tool of ['line', 'circle']) {
      await fresh(page);
      await page.click(`[data-tool="${tool}"]`);
      await setBrushOpacity(page, 50);
      await setBrushSize(page, 3);
      await stroke(page, [[20, 20], [28, 26], [40, 34]], 5);
      const { values, cells } = await alphas(page);
      assert.deepEqual(values, [128], tool);
      assert.ok(cells > 40, `${tool}: ${cells} cells`);
    }
    const { values } = await alphas(page);
    assert.deepEqual(values, [128]);
  });
});

test('undo keeps the last 60 steps, redo brings them back, a new change clears redo', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    await setBrushSize(page, 1);
    const strokes = [];
    for (let i = 0; i < 61; i++) strokes.push([i % 60, Math.floor(i / 60) * 2]);
    for (const cell of strokes) await stroke(page, [cell]);
    assert.equal((await alphas(page)).cells, 61);
    for (let i = 0; i < 65; i++) await page.click('#draw-undo');
    assert.equal((await alphas(page)).cells, 1, 'back 60 strokes, not 61');
    assert.equal(await alphaAt(page, 0, 0), 255, 'the first stroke stays');
    assert.equal(await page.$eval('#draw-undo', (b) => b.style.opacity), '0.35');
    for (let i = 0; i < 3; i++) await page.click('#draw-redo');
    assert.equal((await alphas(page)).cells, 4);
    await stroke(page, [[40, 40]]);
    await page.click('#draw-redo');
    assert.equal((await alphas(page)).cells, 5, 'redo is gone after a new stroke');
    assert.equal(await page.$eval('#draw-redo', (b) => b.style.opacity), '0.35');
  });
});

test('zoom fits the canvas on load and steps by 1.5 up to 32', async () => {
  await openDraw(async ({ page }) => {
    const label = () => page.$eval('#draw-zoom-label', (n) => n.textContent);
    const width = () => page.$eval('#draw-canvas', (c) => c.width);
    await fresh(page, 128);
    assert.equal(await label(), '50%');
    assert.equal(await width(), 512);
    await fresh(page, 64);
    assert.equal(await label(), '100%');
    const steps = [];
    for (let i = 0; i < 5; i++) {
      await page.click('#draw-zoom-in');
      steps.push([await label(), await width()]);
    }
    assert.deepEqual(steps, [['150%', 768], ['225%', 1152], ['338%', 1728], ['400%', 2048], ['400%', 2048]]);
    for (let i = 0; i < 12; i++) await page.click('#draw-zoom-out');
    assert.deepEqual([await label(), await width()], ['13%', 64], 'down to 1');
  });
});

test('the saved picture leaves hidden layers out and blends a 50 % layer at half strength', async () => {
  await openDraw(async ({ page, mock }) => {
    await fresh(page);
    await setBrushSize(page, 1);
    await stroke(page, [[10, 10]]);
    await page.click('#draw-layer-add');
    await stroke(page, [[20, 20]]);
    await page.click('#draw-layer-opacity');
    await slide(page, 'draw-layer-opacity-slider', 50);
    await page.keyboard.press('Escape');
    await page.click('#draw-layer-add');
    await stroke(page, [[30, 30]]);
    const names = () => page.$$eval('.layer-row .layer-name', (n) => n.map((e) => e.textContent));
    await eventually(names, ['Layer 3', 'Layer 2', 'Layer 1'], 'top first');
    await page.click('.layer-row.active .layer-eye');
    await eventually(() => page.$eval('.layer-row.active .layer-eye', (b) => b.title), 'Show layer');
    await page.dblclick('.layer-row:nth-child(2) .layer-name');
    await page.fill('.dialog-input', 'Half');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.layer-row:nth-child(2) .layer-name').textContent === 'Half');
    assert.equal(await page.$eval('.layer-row.active .layer-name', (n) => n.textContent), 'Half', 'a click makes it active');

    await page.fill('#draw-name', 'Layers');
    await saveAndSettle(page);
    const saved = (await mock.calls()).find((c) => c.command === 'profile_save').args.profile;
    const picture = await page.evaluate((p) => {
      const r = Raster.rasterFromBase64(p.pixels, p.width, p.height);
      return [Raster.getPixel(r, 10, 10), Raster.getPixel(r, 20, 20), Raster.getPixel(r, 30, 30)];
    }, saved);
    assert.deepEqual(picture, [[255, 255, 255, 255], [255, 255, 255, 127], [0, 0, 0, 0]]);
  });
});

test('a save sends the profile, activates only a new one, reloads and names it', async () => {
  await openDraw(async ({ page, mock }) => {
    await fresh(page);
    await stroke(page, [[32, 32]]);
    await page.fill('#draw-name', '  Mine  ');
    const start = (await mock.calls()).length;
    const before = Date.now();
    await saveAndSettle(page);
    const calls = await callsSince(mock, start);
    assert.deepEqual(calls.map(([c]) => c), ['profile_save', 'profile_set_active', 'state_get']);
    const sent = calls[0][1].profile;
    assert.deepEqual(Object.keys(sent), ['id', 'name', 'width', 'height', 'pixels', 'favorite', 'createdAt', 'updatedAt']);
    assert.match(sent.id, /^[0-9a-z]+-[0-9a-z]{1,8}$/);
    assert.equal(sent.name, 'Mine');
    assert.deepEqual([sent.width, sent.height, sent.favorite], [64, 64, false]);
    assert.ok(sent.createdAt >= before && sent.updatedAt === sent.createdAt);
    assert.deepEqual(calls[1][1], { id: sent.id });
    assert.deepEqual(await toastText(page), ['Saved "Mine"', false]);
    assert.equal(await page.$eval('#draw-save', (b) => b.title), 'Update crosshair');
    assert.equal(await page.evaluate(() => App.state.activeProfileId), sent.id);

    // The same canvas again: an update in place, the active crosshair untouched.
    await page.evaluate(() => window.__pexlorMock.state.activeProfileId = 'p-dot');
    const second = (await mock.calls()).length;
    await saveAndSettle(page);
    const update = await callsSince(mock, second);
    assert.deepEqual(update.map(([c]) => c), ['profile_save', 'state_get']);
    assert.equal(update[0][1].profile.id, sent.id);
    assert.equal(update[0][1].profile.createdAt, sent.createdAt);
    assert.deepEqual(await toastText(page), ['Updated "Mine"', false]);

    // Deleted in the library meanwhile: the next save is a new profile.
    await page.evaluate((id) => {
      const m = window.__pexlorMock;
      m.state.profiles = m.state.profiles.filter((p) => p.id !== id);
      m.emit('state:changed', m.state);
    }, sent.id);
    const third = (await mock.calls()).length;
    await page.fill('#draw-name', '');
    await saveAndSettle(page);
    const again = await callsSince(mock, third);
    assert.deepEqual(again.map(([c]) => c), ['profile_save', 'profile_set_active', 'state_get']);
    assert.notEqual(again[0][1].profile.id, sent.id);
    assert.match(again[0][1].profile.name, /^Custom \S/);
    assert.equal((await toastText(page))[0], `Saved "${again[0][1].profile.name}"`);
  });
});

test('a refused command toasts its own words, "Could not save crosshair" without any; a failing reload is still a save', async () => {
  await openDraw(async ({ page, mock }) => {
    const lastSaved = async () => (await mock.calls()).filter((c) => c.command === 'profile_save').pop().args.profile.id;
    const cases = [
      // failing command, its refusal, toast, whether the next save updates the same profile
      ['profile_save', 'the store is locked', ['the store is locked', true], false],
      ['profile_set_active', {}, ['Could not save crosshair', true], false],
    ];
    for (const [command, refusal, toast, updates] of cases) {
      await fresh(page);
      await page.fill('#draw-name', 'Broken');
      await mock.reject(command, refusal);
      await saveAndSettle(page);
      assert.deepEqual(await toastText(page), toast, command);
      const first = await lastSaved();
      await page.evaluate((c) => window.__pexlorMock.rejections.delete(c), command);
      await saveAndSettle(page);
      assert.equal((await lastSaved()) === first, updates, `${command}: the id is kept only after a save`);
      assert.equal(await page.$eval('#draw-save', (b) => b.disabled), false);
    }

    // The reload fails after both commands went through.
    await fresh(page);
    await page.fill('#draw-name', 'Kept');
    const warnings = [];
    page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
    await page.evaluate(() => {
      window.realRefresh = App.refreshState;
      App.refreshState = () => Promise.reject(new Error('no state'));
    });
    await saveAndSettle(page);
    assert.deepEqual(await toastText(page), ['Saved "Kept"', false]);
    assert.ok(warnings.some((w) => w.includes('could not be reloaded')), warnings.join('\n'));
    const id = await lastSaved();
    await page.evaluate(() => { App.refreshState = window.realRefresh; });
    await saveAndSettle(page);
    assert.equal(await lastSaved(), id, 'the saved id was kept');
    assert.deepEqual(await toastText(page), ['Updated "Kept"', false]);
  });
});

test('on a non-square canvas new layers and shape stamps take its size and reach the picture', async () => {
  await openDraw(async ({ page, mock }) => {
    await fresh(page, 48, 24);
    await page.click('#draw-layer-add');
    await setBrushSize(page, 1);
    await stroke(page, [[40, 20]]);
    assert.deepEqual(await page.evaluate(() => {
      const r = Draw.getRaster();
      return [r.width, r.height, Raster.getPixel(r, 40, 20)[3]];
    }), [48, 24, 255]);

    await page.click('#draw-shapes');
    await page.selectOption('#draw-shape', 'dot');
    await slide(page, 'draw-shape-size', 1);
    await page.click('#draw-shape-add');
    const centre = await page.evaluate(() => Raster.getPixel(Draw.getRaster(), 24, 12)[3]);
    assert.equal(centre, 255, 'the dot sits at the middle pixel of 48 × 24');
    // The layer list is drawn on the next frame.
    await eventually(() => page.$eval('.layer-row.active .layer-name', (n) => n.textContent), 'Dot');

    await page.keyboard.press('Escape');
    await saveAndSettle(page);
    const sent = (await mock.calls()).find((c) => c.command === 'profile_save').args.profile;
    assert.deepEqual([sent.width, sent.height], [48, 24]);
    const saved = await page.evaluate((p) => {
      const r = Raster.rasterFromBase64(p.pixels, p.width, p.height);
      return [Raster.getPixel(r, 40, 20)[3], Raster.getPixel(r, 24, 12)[3]];
    }, sent);
    assert.deepEqual(saved, [255, 255]);
  });
});

test('a shape whose stamp is empty adds nothing; centring an empty or centred canvas takes no step', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    await page.click('#draw-shapes');
    await slide(page, 'draw-shape-size', 5);
    await slide(page, 'draw-shape-gap', 20);
    await page.click('#draw-shape-add');
    await framesDrawn(page);
    assert.equal(await page.$$eval('.layer-row', (r) => r.length), 1, 'no layer added, also once drawn');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#draw-shapes-popover', (n) => n.hidden), true);
    await page.click('#draw-align-all');
    assert.equal(await page.$eval('#draw-undo', (b) => b.style.opacity), '0.35', 'no step on an empty canvas');

    await setBrushSize(page, 1);
    await stroke(page, [[10, 40]]);
    await page.click('#draw-align-h');
    assert.deepEqual(await bounds(page), { minX: 32, minY: 40, maxX: 32, maxY: 40 });
    await page.click('#draw-align-all');
    assert.deepEqual(await bounds(page), { minX: 32, minY: 32, maxX: 32, maxY: 32 });
    await page.click('#draw-undo');
    assert.deepEqual(await bounds(page), { minX: 32, minY: 40, maxX: 32, maxY: 40 }, 'one step each');
  });
});

test('deleting the only layer leaves a fresh 64 × 64 "Layer 1"', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page, 32);
    await page.click('#draw-layer-add');
    await page.click('#draw-layer-add');
    for (let i = 0; i < 3; i++) await page.click('#draw-layer-delete');
    // The layer list is redrawn on the next frame: wait for it, do not race it.
    await page.waitForFunction(() => [...document.querySelectorAll('.layer-row .layer-name')]
      .map((e) => e.textContent).join() === 'Layer 1');
    assert.deepEqual(await page.evaluate(() => [Draw.getRaster().width, Draw.getRaster().height]), [64, 64]);
    await page.click('#draw-layer-add');
    await page.waitForFunction(() => document.querySelector('.layer-row.active .layer-name')?.textContent === 'Layer 2');
  });
});

// The list is made anew at each change of the layers, so the focus a rename
// dialog gave back fell on the page's body and the next Tab began at the rail.
test('the focus comes back to the layer row whose rename dialog closed, and stays on its layer when the list is made anew', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    await page.click('#draw-layer-add');
    const names = () => page.$$eval('.layer-row .layer-name', (n) => n.map((e) => e.textContent));
    await eventually(names, ['Layer 2', 'Layer 1'], 'top first');
    // The focused element: its layer and 'row' for the row itself, else its title.
    const focused = () => page.evaluate(() => {
      const node = document.activeElement;
      const row = node.closest('.layer-row');
      if (!row) return node.id || node.tagName;
      return [row.querySelector('.layer-name').textContent, node === row ? 'row' : node.title];
    });
    const row = (name) => `.layer-row:has(.layer-name:text-is("${name}"))`;

    const renames = [
      // how the dialog is left, the layer's name then
      ['Enter with a new name', async () => { await page.fill('.dialog-input', 'Top'); await page.keyboard.press('Enter'); }, 'Top'],
      ['Escape', () => page.keyboard.press('Escape'), 'Top'],
      ['Cancel, by keyboard', async () => { await page.keyboard.press('Tab'); await page.keyboard.press('Enter'); }, 'Top'],
      ['Save with the name as it was', () => page.click('.dialog .btn.primary'), 'Top'],
    ];
    let name = 'Layer 2';
    for (const [how, leave, after] of renames) {
      await page.dblclick(`${row(name)} .layer-name`);
      await page.waitForSelector('.dialog-input');
      await leave();
      await page.waitForFunction(() => !document.querySelector('.dialog-overlay'));
      await eventually(focused, [after, 'row'], `${how}: back on the row`);
      name = after;
    }
    assert.deepEqual(await names(), ['Top', 'Layer 1']);
    await page.keyboard.press('Tab');
    await eventually(focused, ['Top', 'Hide layer'], 'Tab goes on from the row');

    // A row's own buttons remake the list too.
    await page.keyboard.press('Enter');
    await eventually(focused, ['Top', 'Show layer'], 'the eye, hidden');
    await page.focus(`${row('Top')} [title="Move down"]`);
    await page.keyboard.press('Enter');
    await eventually(names, ['Layer 1', 'Top'], 'moved down');
    await eventually(focused, ['Top', 'row'], 'at the bottom its "Move down" is off: the row');
  });
});

// The screen keeps the composite of the layers below the active one; what
// it shows must stay the flattened picture through strokes, a change of the
// active layer and a lower layer hidden.
test('the canvas shows the flattened picture whichever layer is active', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    await page.click('#draw-layer-add');
    const cells = [[5, 5], [10, 10], [20, 20]];
    const shown = () => page.evaluate(async (list) => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const canvas = document.getElementById('draw-canvas');
      const zoom = canvas.width / Draw.getRaster().width;
      const ctx = canvas.getContext('2d');
      const flat = Draw.getRaster();
      return list.map(([x, y]) => [ctx.getImageData(Math.floor((x + 0.5) * zoom), Math.floor((y + 0.5) * zoom), 1, 1).data[3] > 0,
        Raster.getPixel(flat, x, y)[3] > 0]);
    }, cells);
    const row = (name) => page.click(`.layer-row:has(.layer-name:text-is("${name}"))`);
    const steps = [
      ['on the top layer', () => stroke(page, [cells[0]])],
      ['on the bottom layer', async () => { await row('Layer 1'); await stroke(page, [cells[1]]); }],
      ['on the top layer again', async () => { await row('Layer 2'); await stroke(page, [cells[2]]); }],
      ['the bottom layer hidden', () => page.click('.layer-row:has(.layer-name:text-is("Layer 1")) .layer-eye')],
    ];
    for (const [what, step] of steps) {
      await step();
      for (const [screen, flat] of await shown()) assert.equal(screen, flat, what);
    }
    assert.deepEqual((await shown()).map(([screen]) => screen), [true, false, true], 'Layer 1 hidden');
  });
});

test('a burst of pointer moves redraws the canvas and the hover layer once per frame', async () => {
  await openDraw(async ({ page }) => {
    await fresh(page);
    const counts = await page.evaluate(async () => {
      const canvas = document.getElementById('draw-canvas');
      const hover = document.getElementById('draw-hover');
      const count = { canvas: 0, hover: 0 };
      const ctx = canvas.getContext('2d');
      const hctx = hover.getContext('2d');
      const draw = ctx.drawImage.bind(ctx);
      const clear = hctx.clearRect.bind(hctx);
      ctx.drawImage = (...a) => { count.canvas++; return draw(...a); };
      hctx.clearRect = (...a) => { count.hover++; return clear(...a); };
      const r = canvas.getBoundingClientRect();
      const at = (type, i) => canvas.dispatchEvent(new PointerEvent(type, {
        bubbles: true, button: 0, buttons: 1, pointerId: 1, clientX: r.left + 20 + i * 8, clientY: r.top + 100,
      }));
      const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      await frame();
      count.canvas = 0;
      count.hover = 0;
      at('pointerdown', 0);
      for (let i = 1; i <= 50; i++) at('pointermove', i);
      const during = { ...count };
      await frame();
      at('pointerup', 50);
      return { during, after: { ...count } };
    });
    assert.deepEqual(counts.during, { canvas: 0, hover: 0 }, 'nothing is drawn while the moves arrive');
    assert.deepEqual(counts.after, { canvas: 1, hover: 1 }, 'one picture and one hover layer for 50 moves');
    // Cells 2 to 52 under a 3-cell brush: columns 1 to 53, rows 11 to 13.
    assert.equal((await alphas(page)).cells, 53 * 3, "every move was painted");
  });
});
