'use strict';
// The Cursor page against the mock host: the clamped cursor section it
// sends, the preview box, presets, the actions, the pointer drawn in the
// Draw page, and the import that could not be applied.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, slide, dotProfile, toastText, callsOf, eventually } = require('../app-page.js');

const FIXTURE = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'cursor.json'), 'utf8'));
const ANSWERS = { cursor_presets: FIXTURE.presets, cursor_metrics: FIXTURE.metrics };

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

async function openCursor(body, { cursor, answers = {}, ...options } = {}) {
  const state = snapshot(cursor === undefined ? {} : { settings: { cursor } });
  await session.withPage('/index.html', { state, answers: { ...ANSWERS, ...answers }, ...options }, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="cursor"]');
    await body(s);
  });
}

// The cursor objects sent, in order.
async function sentCursors(mock) {
  return (await sentSettings(mock)).filter((p) => p.cursor !== undefined).map((p) => p.cursor);
}

function setState(page, change) {
  return page.evaluate((c) => {
    const m = window.__pexlorMock;
    Object.assign(m.state, c);
    m.emit('state:changed', m.state);
  }, change);
}

// The drawing area, inside the box's border.
const boxSide = (page) => page.$eval('#cursor-preview-box', (n) => [n.clientWidth, n.clientHeight]);

test('the first change sends the whole clamped cursor section; unknown keys ride along', async () => {
  await openCursor(async ({ page, mock }) => {
    assert.equal(await page.textContent('#cursor-opacity-value'), '20%', 'shown clamped before anything is sent');
    assert.equal(await page.textContent('#cursor-hotspot-x-value'), '50%');
    await slide(page, 'cursor-opacity', 60);
    assert.equal(await page.textContent('#cursor-opacity-value'), '60%', 'the label follows the drag at once');
    assert.deepEqual(await sentCursors(mock), [], 'nothing is sent while dragging');
    await page.evaluate(() => document.getElementById('cursor-opacity').value = '20');
    await page.click('#cursor-switch-row');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
    const [first] = await sentCursors(mock);
    assert.deepEqual(first, {
      enabled: true, autoSize: true, source: 'preset', preset: 'crosshair', profileId: '', size: 256,
      hotspotX: 0.5, hotspotY: 0.5, opacity: 0.6, outline: true, outlineColor: '#000000', lastBuild: 'x',
    });
    assert.equal(await page.$eval('#cursor-switch-row', (n) => n.getAttribute('aria-checked')), 'true');
    await page.focus('#cursor-switch-row');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length === 2);
    assert.equal((await sentCursors(mock))[1].enabled, false, 'Space toggles it back');
  }, { cursor: { opacity: 0.05, size: 300, hotspotX: 'abc', lastBuild: 'x' } });
});

test('the preview box follows the pointer size; a corner click puts the hotspot there', async () => {
  await openCursor(async ({ page, mock }) => {
    // 0 comes first: with no metrics yet it must keep the fallback 32.
    for (const [windowsSize, side] of [[0, 128], [32, 128], [48, 192], [96, 192], [128, 256]]) {
      await mock.answer('cursor_metrics', { ...FIXTURE.metrics, windowsSize });
      await page.click('.rail-button[data-view="home"]');
      await page.click('.rail-button[data-view="cursor"]');
      await page.waitForFunction(([s, w]) => document.getElementById('cursor-preview-box').style.width === `${s}px`
        && document.getElementById('cursor-size-badge').textContent === `${w || 32} px`, [side, windowsSize]);
      assert.deepEqual(await boxSide(page), [side, side], `windowsSize ${windowsSize}`);
    }
    // A click in each corner pixel of the drawing area puts the hotspot on that corner.
    const area = await page.$eval('#cursor-preview-box', (n) => {
      const r = n.getBoundingClientRect();
      return { left: r.left + n.clientLeft, top: r.top + n.clientTop, side: n.clientWidth };
    });
    const last = area.side - 0.5;
    for (const [x, y, expected] of [[last, last, [1, 1]], [0.5, 0.5, [0, 0]], [last, 0.5, [1, 0]]]) {
      await page.mouse.click(area.left + x, area.top + y);
      const sent = (await sentCursors(mock)).at(-1);
      assert.deepEqual([sent.hotspotX, sent.hotspotY], expected, `click at ${x}, ${y}`);
    }
    // The marker moves with the preview, drawn on the next frame.
    await eventually(() => page.$eval('#cursor-hotspot', (n) => [n.style.left, n.style.top].join()), '100%,0%');
    await page.mouse.click(area.left + area.side / 4, area.top + area.side * 3 / 4);
    const quarter = (await sentCursors(mock)).at(-1);
    assert.ok(Math.abs(quarter.hotspotX - 0.25) < 0.01 && Math.abs(quarter.hotspotY - 0.75) < 0.01, JSON.stringify(quarter));
  });
});

test('presets load once; a preset applies its hotspot; failures toast and the next refresh retries', async () => {
  await openCursor(async ({ page, mock }) => {
    await page.waitForSelector('.cursor-preset');
    assert.deepEqual(await page.$$eval('.cursor-preset', (n) => n.map((b) => b.textContent)), ['Dot', 'Ring', 'Crosshair', 'Pointer']);
    assert.equal(await page.$eval('.cursor-preset[data-preset="crosshair"]', (b) => b.getAttribute('aria-pressed')), 'true');
    assert.equal(await page.$eval('#cursor-preview-art', (n) => n.src), FIXTURE.presets[2].rawDataUrl, 'the raw picture is previewed');
    await page.click('.cursor-preset[data-preset="pointer"]');
    assert.equal(await page.$eval('.cursor-preset[data-preset="pointer"]', (b) => b.classList.contains('active')), true);
    const last = (await sentCursors(mock)).at(-1);
    assert.deepEqual([last.source, last.preset, last.hotspotX, last.hotspotY], ['preset', 'pointer', 0.125, 0.0625]);
    await setState(page, {});
    assert.equal((await callsOf(mock, 'cursor_presets')).length, 1, 'every refresh after the first reuses them');
  });

  for (const [how, setUp, message] of [
    ['an error answer', { answers: { cursor_presets: { error: 'The cursor preview has no frames.' } } }, 'The cursor preview has no frames.'],
    ['a failed call', { rejections: { cursor_presets: 'gone' } }, 'Could not load cursor presets'],
  ]) {
    await openCursor(async ({ page, mock }) => {
      // The load runs with the first state, so its toast may be gone already.
      await page.waitForFunction((m) => document.querySelector('.toast')?.textContent === m, message);
      assert.deepEqual(await toastText(page), [message, true], how);
      assert.equal(await page.textContent('#cursor-presets'), 'Loading presets…');
      await page.evaluate((p) => {
        window.__pexlorMock.rejections.delete('cursor_presets');
        window.__pexlorMock.answer('cursor_presets', p);
      }, FIXTURE.presets);
      await setState(page, {});
      await page.waitForSelector('.cursor-preset');
      assert.equal((await callsOf(mock, 'cursor_presets')).length, 2, `${how}: tried again`);
    }, setUp);
  }
});

test('the actions follow the chosen art; a missing profile shows no art', async () => {
  await openCursor(async ({ page }) => {
    const still = await dotProfile(page, 'still', 16);
    const animated = { ...(await dotProfile(page, 'moving', 16)), animation: { frames: [{}, {}] } };
    await setState(page, { profiles: [still, animated] });
    const actions = () => page.evaluate(() => {
      const edit = document.getElementById('cursor-edit');
      return [edit.disabled, edit.title, document.getElementById('cursor-copy').hidden,
        document.getElementById('cursor-preview-art').hidden];
    });
    const rows = [
      [{ source: 'preset' }, [true, 'Pick one of your designs to edit', false, false]],
      [{ source: 'profile', profileId: 'still' }, [false, 'Edit this design in Draw', true, false]],
      [{ source: 'profile', profileId: 'moving' }, [true, 'Animated cursor art is import-only; draw a new static cursor', true, false]],
      [{ source: 'profile', profileId: 'gone' }, [true, 'The selected design no longer exists', true, true]],
    ];
    for (const [cursor, expected] of rows) {
      await page.evaluate((c) => {
        const m = window.__pexlorMock;
        m.state.settings = { ...m.state.settings, cursor: c };
        m.emit('state:changed', m.state);
      }, cursor);
      await page.waitForSelector('.cursor-preset');
      assert.deepEqual(await actions(), expected, JSON.stringify(cursor));
    }
    assert.deepEqual(await page.$$eval('#cursor-library option', (n) => n.map((o) => o.textContent)),
      ['Choose one of your designs…', 'still', 'moving (animated)']);
    assert.equal(await page.$eval('#cursor-library', (n) => n.value), '', 'a missing design selects the empty entry');
  });
});

// The list is changed where it differs; each step must read as if made anew.
test('the design list follows the library as it grows, shrinks, renames and reorders', async () => {
  await openCursor(async ({ page }) => {
    const p = {};
    for (const id of ['a', 'b', 'c', 'd']) p[id] = await dotProfile(page, id, 16);
    const moving = (x) => ({ ...x, animation: { frames: [{}, {}] } });
    const listed = () => page.$$eval('#cursor-library option', (n) => n.map((o) => `${o.value}=${o.textContent}`));
    const steps = [
      [[p.a, p.b], ['a=a', 'b=b']],
      [[p.a, p.b, moving(p.c), p.d], ['a=a', 'b=b', 'c=c (animated)', 'd=d']],
      [[p.d, { ...p.a, name: 'renamed' }, p.c], ['d=d', 'a=renamed', 'c=c']],
      [[p.b], ['b=b']],
      [[], []],
    ];
    for (const [profiles, options] of steps) {
      await setState(page, { profiles, settings: { ...(await page.evaluate(() => window.__pexlorMock.state.settings)),
        cursor: { source: 'profile', profileId: 'c' } } });
      assert.deepEqual(await listed(), ['=Choose one of your designs…', ...options]);
      assert.equal(await page.$eval('#cursor-library', (n) => n.value), options.some((o) => o.startsWith('c=')) ? 'c' : '');
    }
  });
});

test('"Draw new…" then Save applies the drawing as the pointer; a detour through the Library does not', async () => {
  const saveAndSettle = async (page) => {
    await page.click('#draw-save');
    await page.waitForFunction(() => !document.getElementById('draw-save').disabled
      && window.__pexlorMock.calls.some((c) => c.command === 'profile_save'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  };
  await openCursor(async ({ page, mock }) => {
    await page.click('#cursor-draw-new');
    assert.equal(await page.$eval('#view-draw', (n) => n.classList.contains('active')), true);
    assert.equal(await page.$eval('#draw-cursor-chip', (n) => n.hidden), false);
    assert.equal(await page.$eval('#draw-name', (n) => n.value), 'New cursor');
    assert.equal(await page.$eval('#draw-canvas', (n) => [n.width, n.height].join()), '512,512');
    await saveAndSettle(page);
    const [saved] = await callsOf(mock, 'profile_save');
    assert.equal(saved.profile.width, 64);
    const cursor = (await sentCursors(mock)).at(-1);
    assert.deepEqual([cursor.source, cursor.profileId, cursor.enabled, cursor.hotspotX, cursor.hotspotY],
      ['profile', saved.profile.id, true, 0.5, 0.5]);
    assert.deepEqual(await toastText(page), ['Cursor design applied', false]);
    assert.equal(await page.$eval('#draw-cursor-chip', (n) => n.hidden), true);
  });

  await openCursor(async ({ page, mock }) => {
    await page.click('#cursor-draw-new');
    await page.click('.rail-button[data-view="library"]');
    assert.equal(await page.$eval('#draw-cursor-chip', (n) => n.hidden), true);
    await page.click('.rail-button[data-view="draw"]');
    await saveAndSettle(page);
    assert.deepEqual(await sentCursors(mock), [], 'no pointer change');
    assert.deepEqual(await toastText(page), ['Saved "New cursor"', false]);
  });
});

test('an import reports success only when the reloaded state shows the pointer applied', async () => {
  const rows = [
    ['applied', { enabled: true }, null, ['Cursor imported and applied', false]],
    ['refused with a reason', { enabled: false }, 'The cursor is too large.', ['The cursor is too large.', true]],
    ['switched off without one', { enabled: false }, null, ['The cursor was imported but could not be applied', true]],
  ];
  for (const [name, cursor, cursorError, expected] of rows) {
    await openCursor(async ({ page }) => {
      const profile = await dotProfile(page, 'imported', 16);
      await page.evaluate(([p, c, e]) => {
        window.__pexlorMock.answer('cursor_import_image', (_args, state) => {
          state.profiles = [...state.profiles, p];
          state.settings = { ...state.settings, cursor: { ...c, source: 'profile', profileId: p.id } };
          state.cursorError = e;
          return p;
        });
      }, [profile, cursor, cursorError]);
      await page.click('#cursor-import');
      await page.waitForFunction(() => document.querySelector('.toast.show'));
      assert.deepEqual(await toastText(page), expected, name);
      assert.equal(await page.$eval('#cursor-error', (n) => (n.hidden ? null : n.textContent)), cursorError, name);
    });
  }
  for (const [name, setUp, expected] of [
    ['cancelled', { answers: { cursor_import_image: null } }, null],
    ['an error answer', { answers: { cursor_import_image: { error: 'Could not read file: denied' } } }, ['Could not read file: denied', true]],
    ['a refused call', { rejections: { cursor_import_image: 'gone' } }, ['gone', true]],
    ['a refusal without words', { rejections: { cursor_import_image: {} } }, ['Could not import the cursor', true]],
  ]) {
    await openCursor(async ({ page, mock }) => {
      await page.click('#cursor-import');
      await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'cursor_import_image'));
      await page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
      const shown = await page.$('.toast.show');
      assert.deepEqual(shown ? await toastText(page) : null, expected, name);
      assert.equal((await callsOf(mock, 'state_get')).length, 1, `${name}: no reload`);
    }, setUp);
  }
});

test('"Edit a copy" opens the new profile in Draw; restore reports its answer', async () => {
  await openCursor(async ({ page, mock }) => {
    const copy = { ...(await dotProfile(page, 'copy-1', 64)), name: 'Cursor - Crosshair' };
    await mock.answer('cursor_preset_to_profile', copy);
    await page.click('#cursor-copy');
    await page.waitForFunction(() => document.getElementById('view-draw').classList.contains('active'));
    assert.deepEqual(await callsOf(mock, 'cursor_preset_to_profile'), [{ preset: 'crosshair' }]);
    assert.equal(await page.$eval('#draw-name', (n) => n.value), 'Cursor - Crosshair');
    assert.equal(await page.$eval('#draw-save', (n) => n.title), 'Update crosshair', 'saving updates that profile');

    await page.click('.rail-button[data-view="cursor"]');
    for (const [answer, expected] of [[{ restored: true }, ['Default cursor restored', false]],
      [{ error: 'No backup' }, ['No backup', true]]]) {
      await mock.answer('cursor_restore', answer);
      const before = (await callsOf(mock, 'state_get')).length;
      await page.click('#cursor-restore');
      await page.waitForFunction((n) => window.__pexlorMock.calls.filter((c) => c.command === 'state_get').length > n, before);
      assert.deepEqual(await toastText(page), expected);
    }
  });
});
