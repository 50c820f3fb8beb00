'use strict';
// The Library page against the mock host: the grid from the snapshot, the
// thumbnails, the card actions, and the share and paste dialogs.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, dotProfile } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

async function openLibrary(body, options = {}) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="library"]');
    await body(s);
  });
}

// Profiles into the mock's store and out as a snapshot.
function showProfiles(page, profiles, activeProfileId = null) {
  return page.evaluate(([list, active]) => {
    const m = window.__pexlorMock;
    m.state.profiles = list;
    m.state.activeProfileId = active;
    m.emit('state:changed', m.state);
  }, [profiles, activeProfileId]);
}

// Thumbnails are drawn after the grid; this waits until none is pending.
const thumbnailsDrawn = (page) => page.waitForFunction(() => !document.querySelector('#library-grid canvas[data-pending]'));

const cardNames = (page) => page.$$eval('#library-grid .library-card .card-name', (n) => n.map((e) => e.textContent));
const toastText = (page) => page.$eval('.toast', (n) => [n.textContent, n.classList.contains('error')]);
const card = (id) => `.library-card[data-profile-id="${id}"]`;

async function callsOf(mock, command) {
  return (await mock.calls()).filter((c) => c.command === command).map((c) => c.args);
}

// A picture of w × h whose cells alternate black and white.
function checkerProfile(page, id, w, h) {
  return page.evaluate(([i, width, height]) => {
    const r = Raster.createRaster(width, height);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const v = (x + y) % 2 === 0 ? 255 : 0;
        Raster.setPixel(r, x, y, v, v, v, 255);
      }
    }
    return { id: i, name: i, width, height, pixels: Raster.rasterToBase64(r), animation: null, favorite: false,
      createdAt: 1, updatedAt: 1 };
  }, [id, w, h]);
}

test('cards follow the stored order; "Favorites only" filters and shows the empty text', async () => {
  await openLibrary(async ({ page }) => {
    const a = await dotProfile(page, 'Zulu', 16, { favorite: false });
    const b = await dotProfile(page, 'Alpha', 16, { favorite: true });
    const c = await dotProfile(page, 'Mike', 16, { favorite: false });
    await showProfiles(page, [a, b, c], 'Mike');
    assert.deepEqual(await cardNames(page), ['Zulu', 'Alpha', 'Mike'], 'no sorting');
    assert.equal(await page.$eval(card('Mike'), (n) => n.classList.contains('active')), true);
    assert.deepEqual(await page.$$eval('.card-star', (n) => n.map((e) => e.getAttribute('aria-pressed'))), ['false', 'true', 'false']);
    assert.equal(await page.$eval(`${card('Zulu')} .card-size`, (n) => n.textContent), '16×16');
    const empty = () => page.$eval('#library-empty', (n) => (n.hidden ? null : n.textContent));
    assert.equal(await empty(), null);

    await page.check('#library-favorites');
    assert.deepEqual(await cardNames(page), ['Alpha']);
    await showProfiles(page, [a, c]);
    assert.deepEqual(await cardNames(page), []);
    assert.equal(await empty(), 'No crosshairs yet. Create one, add an image, or paste a code.');
    await page.uncheck('#library-favorites');
    assert.deepEqual(await cardNames(page), ['Zulu', 'Mike']);
    await showProfiles(page, []);
    assert.notEqual(await empty(), null, 'an empty library shows it too');
  });
});

test('thumbnails fit 90 pixels: crisp when they grow, smooth when they shrink', async () => {
  await openLibrary(async ({ page }) => {
    const cases = [
      // width, height, thumbnail, drawn without smoothing
      [32, 16, [90, 45], true],
      [512, 256, [90, 45], false],
      [1, 1, [90, 90], true],
    ];
    const profiles = [];
    for (const [w, h] of cases) profiles.push(await checkerProfile(page, `p${w}x${h}`, w, h));
    await showProfiles(page, profiles);
    await thumbnailsDrawn(page);
    for (const [w, h, size, crisp] of cases) {
      const seen = await page.$eval(`${card(`p${w}x${h}`)} canvas`, (c) => {
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let between = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] > 10 && data[i] < 245) between++;
        return { size: [c.width, c.height], css: [c.style.width, c.style.height], between };
      });
      assert.deepEqual(seen.size, size, `${w}×${h}`);
      assert.deepEqual(seen.css, size.map((v) => `${v}px`));
      // A crisp copy of black and white cells is only black and white; a smooth one greys.
      assert.equal(seen.between === 0, crisp, `${w}×${h}: ${seen.between} grey pixels`);
    }
  });
});

test('a profile whose pixels cannot be read still has its card, with an empty thumbnail, and can be deleted', async () => {
  await openLibrary(async ({ page, mock }) => {
    const good = await dotProfile(page, 'good', 8);
    const broken = [
      { ...good, id: 'bad-base64', name: 'bad-base64', pixels: '***' },
      { ...good, id: 'zero-side', name: 'zero-side', width: 0, pixels: '' },
      { ...good, id: 'short', name: 'short', width: 9 },
    ];
    await showProfiles(page, [good, ...broken]);
    assert.deepEqual(await cardNames(page), ['good', 'bad-base64', 'zero-side', 'short']);
    await thumbnailsDrawn(page);
    for (const p of broken) {
      assert.deepEqual(await page.$eval(`${card(p.id)} canvas`, (c) => [c.width, c.height, c.classList.contains('empty')]),
        [1, 1, true], p.id);
    }
    await page.hover(card('zero-side'));
    await page.click(`${card('zero-side')} [data-action="delete"]`);
    await page.click('.dialog .btn.danger');
    await page.waitForFunction(() => !document.querySelector('.library-card[data-profile-id="zero-side"]'));
    assert.deepEqual(await callsOf(mock, 'profile_delete'), [{ id: 'zero-side' }]);
  });
});

// The grid comes first, each canvas at its size, and each thumbnail once its
// picture is decoded, also when the grid is rebuilt before any was drawn.
test('thumbnails follow the grid, also after rebuilds before they were drawn', async () => {
  await openLibrary(async ({ page }) => {
    const profiles = [];
    for (let i = 0; i < 24; i++) profiles.push(await dotProfile(page, `d${i}`, 200, { favorite: i === 23, updatedAt: 1 }));
    const pendingAtFirst = await page.evaluate((list) => {
      const m = window.__pexlorMock;
      m.state.profiles = list;
      m.emit('state:changed', m.state);
      const pending = document.querySelectorAll('#library-grid canvas[data-pending]').length;
      const favorites = document.getElementById('library-favorites');
      favorites.click();
      favorites.click();
      return pending;
    }, profiles);
    assert.equal(pendingAtFirst, 24, 'no thumbnail drawn within the grid\'s own task');
    assert.deepEqual(await page.$$eval('#library-grid canvas', (n) => n.map((c) => `${c.width}x${c.height}`)),
      Array(24).fill('90x90'), 'each canvas has its size at once');
    await thumbnailsDrawn(page);
    const lit = await page.$$eval('#library-grid canvas', (n) => n.map((c) => c.dataset.drawn !== undefined
      && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v > 0)));
    assert.deepEqual(lit, Array(24).fill(true));
  });
});

test('one animation frame counts as still; more make a "GIF" that cannot be edited', async () => {
  await openLibrary(async ({ page }) => {
    const still = await dotProfile(page, 'one', 8);
    const frame = { pixels: still.pixels, delay: 100 };
    await showProfiles(page, [
      { ...still, id: 'one', name: 'one', animation: { frames: [frame] } },
      { ...still, id: 'two', name: 'two', animation: { frames: [frame, frame] } },
    ]);
    const look = (id) => page.$eval(card(id), (n) => {
      const edit = n.querySelector('[data-action="edit"]');
      return { badge: n.querySelector('.card-badge')?.textContent ?? null, disabled: edit.disabled, title: edit.title };
    });
    assert.deepEqual(await look('one'), { badge: null, disabled: false, title: 'Edit' });
    assert.deepEqual(await look('two'), { badge: 'GIF', disabled: true, title: 'Animated crosshairs cannot be edited' });
  });
});

test('a click activates, the star saves the favourite only, Edit and New open the Draw page', async () => {
  await openLibrary(async ({ page, mock }) => {
    const a = await dotProfile(page, 'a', 16, { favorite: false, createdAt: 5, updatedAt: 6 });
    const b = await dotProfile(page, 'b', 32, { favorite: false, createdAt: 5, updatedAt: 6 });
    await showProfiles(page, [a, b], 'a');
    await page.click(`${card('a')} .card-star`);
    await page.waitForFunction(() => document.querySelector('.library-card[data-profile-id="a"] .card-star').classList.contains('on'));
    assert.deepEqual(await callsOf(mock, 'profile_save'), [{ profile: { ...a, favorite: true } }]);
    assert.deepEqual(await callsOf(mock, 'profile_set_active'), [], 'the star does not activate');

    await page.click(`${card('b')} .card-thumb`);
    await page.waitForSelector(`${card('b')}.active`);
    assert.deepEqual(await callsOf(mock, 'profile_set_active'), [{ id: 'b' }]);
    await page.focus(card('a'));
    await page.keyboard.press('Enter');
    await page.waitForSelector(`${card('a')}.active`);

    await page.hover(card('b'));
    await page.click(`${card('b')} [data-action="edit"]`);
    assert.equal(await page.$eval('#view-draw', (n) => n.classList.contains('active')), true);
    assert.deepEqual(await page.evaluate(() => [Draw.getRaster().width, Draw.getName()]), [32, 'b']);
    assert.equal(await page.$eval('#draw-save', (n) => n.title), 'Update crosshair');
    assert.equal((await callsOf(mock, 'profile_set_active')).length, 2, 'edit does not activate');

    await page.click('.rail-button[data-view="library"]');
    await page.click('#library-new');
    assert.deepEqual(await page.evaluate(() => [Draw.getRaster().width, Draw.getName(), Raster.contentBounds(Draw.getRaster())]),
      [64, '', null]);
    assert.equal(await page.$eval('#draw-save', (n) => n.title), 'Save as crosshair');
  });
});

test('outside names show as text on the card and in the delete dialog', async () => {
  await openLibrary(async ({ page, mock }) => {
    const name = '<img src=x onerror=alert(1)>';
    const p = await dotProfile(page, 'x', 8, { name });
    await showProfiles(page, [p]);
    const before = await page.evaluate(() => document.querySelectorAll('*').length);
    assert.deepEqual(await cardNames(page), [name]);
    await page.hover(card('x'));
    await page.click(`${card('x')} [data-action="delete"]`);
    assert.equal(await page.$eval('.dialog h2', (n) => n.textContent), 'Delete crosshair');
    assert.equal(await page.$eval('.dialog .dialog-message', (n) => n.textContent), `Delete "${name}"? This cannot be undone.`);
    assert.equal(await page.$$eval('#library-body img, .dialog img', (n) => n.length), 0);
    await page.click('.dialog .btn.ghost');
    assert.equal(await page.evaluate(() => document.querySelectorAll('*').length), before, 'no element was added');
    assert.deepEqual(await callsOf(mock, 'profile_delete'), [], 'cancel deletes nothing');
  });
});

// A card's actions hide while its dialog holds the focus, so the focus given
// back to Share or Delete fell on the body and the next Tab began at the rail.
test('by keyboard the focus comes back to the action whose dialog closed, and after a delete to the next card', async () => {
  await openLibrary(async ({ page, mock }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const profiles = [];
    for (const id of ['a', 'b', 'c', 'd']) profiles.push(await dotProfile(page, id, 8));
    await showProfiles(page, profiles);
    await page.mouse.move(2, 2); // over no card: only the focus shows a card's actions
    // The focused element: its card's id and the action, 'card' for the card itself.
    const focused = () => page.evaluate(() => {
      const node = document.activeElement;
      const owner = node.closest('.library-card');
      if (!owner) return node.id || node.tagName;
      return [owner.dataset.profileId, node === owner ? 'card' : node.dataset.action || node.className];
    });
    const tabTo = async (id, action) => {
      await page.focus(card(id));
      for (let i = 0; i < 6 && !(await focused())[1].startsWith(action); i++) await page.keyboard.press('Tab');
      assert.deepEqual(await focused(), [id, action], `Tab reaches ${id}'s ${action}`);
    };
    const overlayGone = () => page.waitForFunction(() => !document.querySelector('.dialog-overlay'));

    const cases = [
      // action, how its dialog is left, where the next Tab goes
      ['share', async () => {
        await page.waitForFunction(() => document.querySelector('.toast.show'));
        await page.keyboard.press('Escape');
      }, ['b', 'edit']],
      ['share', async () => {
        await page.waitForFunction(() => document.querySelector('.toast.show'));
        await page.focus('.share-dialog .btn.primary');
        await page.keyboard.press('Enter');
      }, ['b', 'edit']],
      ['delete', () => page.keyboard.press('Enter'), ['c', 'card']], // the focused "Cancel"
    ];
    for (const [action, leave, next] of cases) {
      await tabTo('b', action);
      await page.keyboard.press('Enter');
      await page.waitForSelector('.dialog-overlay');
      await leave();
      await overlayGone();
      assert.deepEqual(await focused(), ['b', action], `${action}: back on the control that opened it`);
      await page.keyboard.press('Tab');
      assert.deepEqual(await focused(), next, `${action}: Tab goes on from there`);
    }
    assert.deepEqual(await callsOf(mock, 'profile_delete'), []);

    // Deleted: the next card, else the one before, else the grid.
    for (const [id, heir] of [['b', ['c', 'card']], ['d', ['c', 'card']], ['a', ['c', 'card']], ['c', 'library-grid']]) {
      await tabTo(id, 'delete');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.dialog .btn.danger');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await page.waitForFunction((i) => !document.querySelector(`.library-card[data-profile-id="${i}"]`), id);
      assert.deepEqual(await focused(), heir, `${id} deleted`);
    }
    assert.deepEqual((await callsOf(mock, 'profile_delete')).map((a) => a.id), ['b', 'd', 'a', 'c']);
  });
});

async function openShare(page, id) {
  await page.hover(card(id));
  await page.click(`${card(id)} [data-action="share"]`);
  await page.waitForSelector('.share-dialog');
}

test('the share dialog copies the code at once and warns about a long one', async () => {
  await openLibrary(async ({ page, mock }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const p = await dotProfile(page, 'shared', 8, { name: 'Shared "one"' });
    await showProfiles(page, [p]);
    await openShare(page, 'shared');
    assert.equal(await page.$eval('.share-dialog h2', (n) => n.textContent), 'Share "Shared "one""');
    await page.waitForFunction(() => document.querySelector('.toast.show'));
    assert.deepEqual(await toastText(page), ['Share code copied', false]);
    const code = await page.$eval('.share-dialog .code-field', (n) => n.value);
    assert.match(code, /^PEXLOR1\./);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code);
    assert.equal(await page.evaluate(() => document.activeElement.title), 'Copy code');
    assert.equal(await page.$eval('.share-hint', (n) => n.hidden), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.share-dialog'), null, 'Escape closes it');

    const hint = `This code is large — "Save .pexlor file…" is easier to share.`;
    for (const [length, shown] of [[100000, false], [100001, true]]) {
      await mock.answer('profile_export_code', { code: 'P'.repeat(length), name: 'shared' });
      await openShare(page, 'shared');
      assert.equal(await page.$eval('.share-hint', (n) => (n.hidden ? null : n.textContent)), shown ? hint : null, `${length}`);
      await page.click('.share-dialog .btn.primary');
      assert.equal(await page.$('.share-dialog'), null, 'Close closes it');
    }
  });
});

test('a failing clipboard selects the code for Ctrl+C; failures of the share calls keep the page usable', async () => {
  await openLibrary(async ({ page, mock }) => {
    const p = await dotProfile(page, 'shared', 8);
    await showProfiles(page, [p]);
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
      document.execCommand = () => false;
    });
    await openShare(page, 'shared');
    await page.click('.share-dialog .copy-button');
    await page.waitForFunction(() => document.querySelector('.toast.show.error'));
    assert.deepEqual(await toastText(page), ['Press Ctrl+C to copy', true]);
    const selection = await page.evaluate(() => {
      const f = document.activeElement;
      return [f.classList.contains('code-field'), f.selectionStart, f.selectionEnd, f.value.length];
    });
    assert.deepEqual(selection.slice(0, 2), [true, 0]);
    assert.equal(selection[2], selection[3], 'the whole code is selected');

    // "Save .pexlor file…": an error answer is a dialog, a rejection a toast; the share dialog stays.
    await mock.answer('profile_export', { error: 'Could not save file: disk full' });
    await page.click('.share-dialog .btn.ghost');
    await page.waitForSelector('[role="alertdialog"]');
    assert.deepEqual(await page.$eval('[role="alertdialog"]', (n) => [n.querySelector('h2').textContent,
      n.querySelector('.dialog-message').textContent]), ['Could not share', 'Could not save file: disk full']);
    await page.click('[role="alertdialog"] .btn');
    await mock.reject('profile_export', 'command profile_export not found');
    await page.click('.share-dialog .btn.ghost');
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent.includes('not found'));
    assert.notEqual(await page.$('.share-dialog'), null, 'the share dialog stays open');
    await page.click('.share-dialog .btn.primary');

    // The export itself: an error is the dialog, a rejection the toast, no code nothing.
    await mock.answer('profile_export_code', { error: 'Crosshair not found.' });
    await openShareButton(page, 'shared');
    await page.waitForSelector('[role="alertdialog"]');
    assert.equal(await page.$eval('[role="alertdialog"] .dialog-message', (n) => n.textContent), 'Crosshair not found.');
    await page.click('[role="alertdialog"] .btn');
    await mock.reject('profile_export_code', 'command profile_export_code not found');
    await openShareButton(page, 'shared');
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent === 'command profile_export_code not found');
    assert.equal(await page.$('.share-dialog'), null);
  });
});

async function openShareButton(page, id) {
  await page.hover(card(id));
  await page.click(`${card(id)} [data-action="share"]`);
}

async function openPaste(page) {
  await page.click('#library-paste');
  await page.waitForSelector('.paste-dialog');
}

const importButton = (page) => page.$eval('.paste-dialog .btn.primary', (b) => [b.textContent, b.disabled]);

test('the paste dialog imports the trimmed code, keeps itself open on an error and closes on success', async () => {
  await openLibrary(async ({ page, mock }) => {
    const p = await dotProfile(page, 'origin', 8, { name: 'Origin' });
    await showProfiles(page, [p]);
    const code = (await page.evaluate(() => window.__PEXLOR_HOST__.invoke('profile_export_code', { id: 'origin' }))).code;

    await openPaste(page);
    assert.equal(await page.evaluate(() => document.activeElement.placeholder), 'PEXLOR1.…');
    await page.fill('.paste-dialog .code-field', '    ');
    await page.click('.paste-dialog .btn.primary');
    await page.waitForTimeout(30);
    assert.deepEqual(await callsOf(mock, 'profile_import_code'), [], 'blank does nothing');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('code-field')), true);

    await page.fill('.paste-dialog .code-field', '  PEXLOR1.broken  ');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.toast.show.error'));
    assert.deepEqual(await callsOf(mock, 'profile_import_code'), [{ code: 'PEXLOR1.broken' }], 'sent trimmed');
    assert.deepEqual(await toastText(page), ['The share code is damaged.', true]);
    assert.notEqual(await page.$('.paste-dialog'), null, 'an error keeps it open');
    assert.deepEqual(await importButton(page), ['Import', false]);
    assert.deepEqual(await page.evaluate(() => {
      const f = document.activeElement;
      return [f.classList.contains('code-field'), f.selectionStart, f.selectionEnd === f.value.length];
    }), [true, 0, true], 'the field has the focus with its text selected');

    await page.fill('.paste-dialog .code-field', `\n${code}\t`);
    await page.click('.paste-dialog .btn.primary');
    await page.waitForSelector('.paste-dialog', { state: 'detached' });
    assert.deepEqual(await toastText(page), ['Imported "Origin"', false]);
    assert.deepEqual(await cardNames(page), ['Origin', 'Origin'], 'the snapshot brought the new card');

    await openPaste(page);
    await page.click('.paste-dialog .btn.ghost');
    assert.equal(await page.$('.paste-dialog'), null, 'Cancel closes it');
  });
});

test('a rejected import re-enables Import and shows why; a rejected add is a toast', async () => {
  await openLibrary(async ({ page, mock }) => {
    const cases = [
      // rejection, toast
      ['command profile_import_code not found', 'command profile_import_code not found'],
      [{ error: 'the host went away' }, 'the host went away'],
      [null, 'Could not import crosshair'],
    ];
    await openPaste(page);
    for (const [rejection, text] of cases) {
      await mock.reject('profile_import_code', rejection);
      await page.fill('.paste-dialog .code-field', 'PEXLOR1.x');
      await page.click('.paste-dialog .btn.primary');
      await page.waitForFunction((t) => document.querySelector('.toast.show.error')?.textContent === t, text);
      assert.deepEqual(await importButton(page), ['Import', false], JSON.stringify(rejection));
    }
    await page.keyboard.press('Escape');

    await mock.reject('profile_add_file', null);
    await page.click('#library-add');
    await page.waitForFunction(() => document.querySelector('.toast.show.error')?.textContent === 'Could not add crosshair');
    await mock.answer('profile_add_file', { error: 'Could not read the image: bad PNG' });
    await page.evaluate(() => window.__pexlorMock.rejections.delete('profile_add_file'));
    await page.click('#library-add');
    await page.waitForSelector('[role="alertdialog"]');
    assert.deepEqual(await page.$eval('[role="alertdialog"]', (n) => [n.querySelector('h2').textContent,
      n.querySelector('.dialog-message').textContent, n.querySelector('.btn').textContent]),
    ['Could not add crosshair', 'Could not read the image: bad PNG', 'OK']);
    await page.click('[role="alertdialog"] .btn');
    assert.equal(await page.$('[role="alertdialog"]'), null);
  });
});

test('the paste button fills the field from the clipboard, or asks for Ctrl+V', async () => {
  await openLibrary(async ({ page }) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.evaluate(() => navigator.clipboard.writeText('   PEXLOR1.abc  \n'));
    await openPaste(page);
    await page.click('.paste-dialog .paste-button');
    await page.waitForFunction(() => document.querySelector('.toast.show'));
    assert.equal(await page.$eval('.paste-dialog .code-field', (n) => n.value), 'PEXLOR1.abc');
    assert.deepEqual(await toastText(page), ['Pasted from clipboard', false]);
    await page.evaluate(() => navigator.clipboard.writeText('   '));
    await page.click('.paste-dialog .paste-button');
    await page.waitForFunction(() => document.querySelector('.toast.show.error'));
    assert.deepEqual(await toastText(page), ['Press Ctrl+V to paste', true]);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('code-field')), true);
  });
});

test('the grid is rebuilt from every snapshot', async () => {
  await openLibrary(async ({ page, mock }) => {
    const a = await dotProfile(page, 'a', 8, { updatedAt: 1 });
    await mock.emit('state:changed', snapshot({ profiles: [a], activeProfileId: 'a' }));
    await thumbnailsDrawn(page);
    const first = await page.$eval(`${card('a')} canvas`, (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v > 0));
    assert.equal(first, true);
    // Same id, new picture and time: the thumbnail follows.
    const blank = { ...a, updatedAt: 2, pixels: await page.evaluate(() => Raster.rasterToBase64(Raster.createRaster(8, 8))) };
    await mock.emit('state:changed', snapshot({ profiles: [blank], activeProfileId: 'a' }));
    await thumbnailsDrawn(page);
    const second = await page.$eval(`${card('a')} canvas`, (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v > 0));
    assert.equal(second, false);
    await mock.emit('state:changed', snapshot({ profiles: [blank, { ...blank, name: 'twin' }], activeProfileId: 'a' }));
    assert.equal(await page.$$eval('#library-grid canvas', (n) => n.length), 2, 'two cards with one key each have a canvas');
  });
});

// The host sends a profile the page holds by its key alone; the bridge hands
// it over as the same object, and the grid keeps its cards until what they
// show changes.
test('cards stay while the snapshots hold the same profiles, and follow a changed one or the active id', async () => {
  await openLibrary(async ({ page, mock }) => {
    const a = await dotProfile(page, 'a', 8, { updatedAt: 1 });
    const b = await dotProfile(page, 'b', 8, { updatedAt: 1 });
    const keyed = (profiles, keys, activeProfileId) => ({ ...snapshot({ profiles, activeProfileId }), profileKeys: keys });
    await mock.emit('state:changed', keyed([a, b], ['a@1', 'b@1'], 'a'));
    await page.$eval(card('a'), (n) => { n.dataset.seen = 'kept'; });
    const seen = () => page.$$eval('#library-grid .library-card', (n) => n.map((e) => e.dataset.seen || ''));
    const active = () => page.$$eval('#library-grid .library-card.active', (n) => n.map((e) => e.dataset.profileId));

    await mock.emit('state:changed', keyed(['a@1', 'b@1'], ['a@1', 'b@1'], 'a'));
    assert.deepEqual(await seen(), ['kept', ''], 'nothing changed: the same cards');

    await mock.emit('state:changed', keyed(['a@1', 'b@1'], ['a@1', 'b@1'], 'b'));
    assert.deepEqual(await active(), ['b']);

    await mock.emit('state:changed', keyed(['a@1', { ...b, name: 'renamed', updatedAt: 2 }], ['a@1', 'b@2'], 'b'));
    assert.deepEqual(await cardNames(page), ['a', 'renamed']);
    assert.deepEqual(await active(), ['b']);
  });
});

// Whether every thumbnail of the grid is drawn with the picture's pixel.
const allLit = (page) => page.$$eval('#library-grid canvas', (n) => n.every((c) => c.dataset.drawn !== undefined
  && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v > 0)));

test('a library that arrives while another page is shown has its thumbnails once the Library is opened', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    const profiles = [];
    for (let i = 0; i < 12; i++) profiles.push(await dotProfile(page, `h${i}`, 120, { updatedAt: 1 }));
    await showProfiles(page, profiles);
    await page.waitForTimeout(300);
    await page.click('.rail-button[data-view="library"]');
    await thumbnailsDrawn(page);
    assert.equal(await page.$$eval('#library-grid canvas', (n) => n.length), 12);
    assert.equal(await allLit(page), true);
  });
});

// A large grid is made in parts; a snapshot or a filter that replaces it
// before it is whole leaves only the new grid, its cards in order.
test('a grid larger than one part ends whole and in order, also when replaced while it is being made', async () => {
  await openLibrary(async ({ page }) => {
    const many = [];
    for (let i = 0; i < 130; i++) many.push(await dotProfile(page, `m${i}`, 8, { updatedAt: 1, favorite: i % 3 === 0 }));
    const names = (list) => list.map((p) => p.name);
    const whole = async (expected, why) => {
      await page.waitForFunction((n) => document.querySelectorAll('#library-grid .library-card').length === n
        && !document.querySelector('#library-grid canvas[data-pending]'), expected.length);
      await page.waitForTimeout(100);
      assert.deepEqual(await cardNames(page), expected, why);
      assert.equal(await allLit(page), true, why);
    };
    await showProfiles(page, many);
    await whole(names(many), 'at once');

    const fewer = many.slice(5, 110).reverse();
    await page.evaluate(([first, second]) => {
      const m = window.__pexlorMock;
      m.state.profiles = first;
      m.emit('state:changed', m.state);
      m.state.profiles = second;
      m.emit('state:changed', m.state);
    }, [many.map((p) => ({ ...p, updatedAt: 2 })), fewer]);
    await whole(names(fewer), 'replaced by a snapshot while being made');

    await page.evaluate((list) => {
      const m = window.__pexlorMock;
      m.state.profiles = list;
      m.emit('state:changed', m.state);
      document.getElementById('library-favorites').click();
    }, many.map((p) => ({ ...p, updatedAt: 3 })));
    await whole(names(many.filter((p) => p.favorite)), 'filtered while being made');
  });
});

// A card follows the profile with its id in place; what it shows and what
// its buttons send are the new profile's.
test('a snapshot that keeps the ids keeps the cards and shows and sends the new profiles', async () => {
  await openLibrary(async ({ page, mock }) => {
    const a = await dotProfile(page, 'a', 8, { favorite: false, updatedAt: 1 });
    const b = await dotProfile(page, 'b', 8, { favorite: true, updatedAt: 1 });
    const c = await dotProfile(page, 'c', 8, { favorite: false, updatedAt: 1 });
    const frames = { frames: [{ pixels: a.pixels, delay: 50 }, { pixels: a.pixels, delay: 50 }] };
    await showProfiles(page, [a, { ...b, animation: frames }, c], 'a');
    await thumbnailsDrawn(page);
    await page.$$eval('#library-grid .library-card', (n) => n.forEach((e) => { e.dataset.seen = e.dataset.profileId; }));
    const look = () => page.$$eval('#library-grid .library-card', (n) => n.map((e) => {
      const edit = e.querySelector('[data-action="edit"]');
      return [e.dataset.seen || '', e.dataset.profileId, e.querySelector('.card-name').textContent, e.querySelector('.card-name').title,
        e.querySelector('.card-size').textContent, e.querySelector('.card-star').getAttribute('aria-pressed'),
        e.querySelector('.card-badge')?.textContent ?? null, edit.disabled, edit.title, e.classList.contains('active')];
    }));
    const blank = await page.evaluate(() => Raster.rasterToBase64(Raster.createRaster(4, 2)));
    const a2 = { ...a, name: 'a renamed', favorite: true, animation: frames, updatedAt: 2 };
    const b2 = { ...b, favorite: false, animation: null, width: 4, height: 2, pixels: blank, updatedAt: 2 };
    const d = await dotProfile(page, 'd', 8, { favorite: false, updatedAt: 1 });
    await showProfiles(page, [d, b2, a2], 'b');
    assert.deepEqual(await look(), [
      ['', 'd', 'd', 'd', '8×8', 'false', null, false, 'Edit', false],
      ['b', 'b', 'b', 'b', '4×2', 'false', null, false, 'Edit', true],
      ['a', 'a', 'a renamed', 'a renamed', '8×8', 'true', 'GIF', true, 'Animated crosshairs cannot be edited', false],
    ]);
    await thumbnailsDrawn(page);
    assert.deepEqual(await page.$$eval('#library-grid canvas', (n) => n.map((c) => [c.width, c.height,
      c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v > 0)])),
    [[90, 90, true], [90, 45, false], [90, 90, true]], 'each thumbnail is the new picture');

    await page.click(`${card('b')} .card-star`);
    await page.hover(card('b'));
    await page.click(`${card('b')} [data-action="edit"]`);
    assert.deepEqual(await callsOf(mock, 'profile_save'), [{ profile: { ...b2, favorite: true } }]);
    assert.deepEqual(await page.evaluate(() => [Draw.getRaster().width, Draw.getRaster().height]), [4, 2]);
  });
});
