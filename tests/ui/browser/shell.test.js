'use strict';
// The settings page's frame against the mock host: start-up, the rail and
// pages, snapshots, toasts and notices, the update banner, dialogs and the
// hotkey recorder.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, settledRead, screenPixels } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const text = (page, selector) => page.$eval(selector, (n) => n.textContent);

test('start-up loads the state, and the rail switches between the ten pages', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const calls = await mock.calls();
    assert.deepEqual(calls[0], { command: 'state_get', args: {} });
    assert.equal(await page.evaluate(() => document.characterSet), 'UTF-8');

    const rail = await page.$$eval('.rail-button', (list) => list.map((b) => [
      b.dataset.view || b.dataset.action, b.title, b.querySelector('.rail-label').textContent]));
    assert.deepEqual(rail, [
      ['home', 'Home', 'Home'], ['crosshair', 'Crosshair', 'Crosshair'], ['magnifier', 'Magnifier', 'Magnifier'],
      ['draw', 'Draw', 'Draw'], ['cursor', 'Cursor', 'Cursor'], ['library', 'Library', 'Library'],
      ['binds', 'Binds', 'Binds'], ['audio', 'Radar', 'Radar'], ['status', 'Status', 'Status'],
      ['settings', 'Settings', 'Settings'], ['discord', 'Join the Discord', 'Discord'],
      ['help', 'Open the online guide', 'Help'],
    ]);

    const pages = await page.$$eval('ui-page', (list) => list.map((p) => [
      p.id, p.getAttribute('aria-label'), p.querySelector(':scope > .page-body').classList.contains('wide'),
      (p.querySelector('.inspector h2') || { textContent: null }).textContent]));
    assert.deepEqual(pages, [
      ['view-home', 'Home', true, null],
      ['view-crosshair', 'Crosshair', false, 'Crosshair'],
      ['view-magnifier', 'Magnifier', false, 'Magnifier'],
      ['view-draw', 'Draw', true, null],
      ['view-cursor', 'Cursor', false, 'Cursor'],
      ['view-library', 'Library', true, null],
      ['view-binds', 'Binds', false, 'Binds'],
      ['view-audio', 'Radar', false, 'Radar'],
      ['view-status', 'Status', false, 'Status overlay'],
      ['view-settings', 'Settings', true, null],
    ]);

    const active = () => page.evaluate(() => [
      Array.from(document.querySelectorAll('.rail-button.active'), (b) => b.dataset.view),
      Array.from(document.querySelectorAll('ui-page.active'), (p) => p.id),
      Array.from(document.querySelectorAll('ui-page'), (p) => getComputedStyle(p).display !== 'none')
        .filter(Boolean).length,
    ]);
    assert.deepEqual(await active(), [['home'], ['view-home'], 1]);
    await page.click('.rail-button[data-view="crosshair"]');
    assert.deepEqual(await active(), [['crosshair'], ['view-crosshair'], 1]);
    await page.click('.rail-button[data-view="audio"]');
    assert.deepEqual(await active(), [['audio'], ['view-audio'], 1]);
    assert.ok(await page.$('#view-audio > .page-below'), 'the Radar page has its section below the body');
  });
});

// The browser keeps a hidden page's scroll position; the rail shows each page
// from its top again, also after a switch made while nothing was scrolled.
test('a page scrolled down shows its top when switched to again', async () => {
  await session.withPage('/index.html', { viewport: { width: 900, height: 400 } }, async ({ page }) => {
    await appReady(page);
    const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    for (const [view, scroller] of [['settings', '.page-body'], ['crosshair', '.inspector-body']]) {
      const top = () => page.$eval(`#view-${view} ${scroller}`, (n) => n.scrollTop);
      await page.click(`.rail-button[data-view="${view}"]`);
      await page.$eval(`#view-${view} ${scroller}`, (n) => { n.scrollTop = 150; });
      await frame();
      assert.equal(await top(), 150, `${view} scrolls`);
      await page.click('.rail-button[data-view="home"]');
      await page.click(`.rail-button[data-view="${view}"]`);
      assert.equal(await top(), 0, view);
      await page.$eval(`#view-${view} ${scroller}`, (n) => { n.scrollTop = 90; });
      await frame();
      await page.click('.rail-button[data-view="home"]');
      await page.click(`.rail-button[data-view="${view}"]`);
      assert.equal(await top(), 0, `${view}, scrolled again`);
    }
  });
});

test('registered pages hear renders and view switches, and one that throws stops no other', async () => {
  const s = await session.open('/index.html');
  try {
    await appReady(s.page);
    await s.page.evaluate(() => {
      window.seen = [];
      App.registerPage({ render() { throw new Error('page broke'); } });
      App.registerPage({
        render() { window.seen.push('render'); },
        viewChanged(view) { window.seen.push(`view:${view}`); },
        metricsChanged() { window.seen.push('metrics'); },
      });
      App.registerPage({});
    });
    await s.mock.emit('state:changed', snapshot({ settings: { overlayVisible: false } }));
    await s.page.click('.rail-button[data-view="audio"]');
    await s.mock.emit('status:metrics', { fps: 60, network: null });
    await s.page.click('.rail-button[data-view="home"]');
    assert.deepEqual(await s.page.evaluate(() => window.seen), ['render', 'view:audio', 'metrics', 'view:home']);
    assert.equal(await s.page.$eval('#master-switch', (n) => n.classList.contains('on')), false,
      'the pages before the broken one drew');
    await s.page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
    assert.deepEqual(s.problems, ['page error: page broke'], 'the failure is reported, once');
  } finally {
    await s.close();
  }
});

test('snapshots replace the page state by its rules', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const state = () => page.evaluate(() => JSON.parse(JSON.stringify(App.state)));
    const base = snapshot();

    await mock.emit('state:changed', { ...base, binds: undefined, audio: null, settings: { ...base.settings, audio: { mode: 'a' } },
      magnifierActive: 'yes', cursorError: '', audioStatus: null, statusMetrics: null });
    let got = await state();
    assert.deepEqual(got.binds, []);
    assert.deepEqual(got.audio, { mode: 'a' }, 'no audio: the settings section');
    assert.equal(got.magnifierActive, false, 'only true is true');
    assert.equal(got.cursorError, null);
    assert.deepEqual(got.audioStatus, { running: false, apo: null });
    assert.deepEqual(got.statusMetrics, { fps: null, network: null });

    await mock.emit('state:changed', { ...base, audio: null, magnifierActive: true, cursorError: 'Pointer failed.' });
    got = await state();
    assert.deepEqual(got.audio, { mode: 'a' }, 'neither: the audio held before');
    assert.equal(got.magnifierActive, true);
    assert.equal(got.cursorError, 'Pointer failed.');
    assert.equal(got.binds.length, 1);

    await mock.emit('status:metrics', { fps: { value: 144 }, network: null });
    assert.deepEqual((await state()).statusMetrics, { fps: { value: 144 }, network: null });
    await mock.emit('status:metrics', null);
    assert.deepEqual((await state()).statusMetrics, { fps: null, network: null });

    assert.equal(await page.evaluate(() => App.activeProfile.id), 'p-cross');
    await mock.emit('state:changed', { ...base, activeProfileId: 'missing' });
    assert.equal(await page.evaluate(() => App.activeProfile.id), 'p-cross', 'an unknown id falls back to the first');
    await mock.emit('state:changed', { ...base, profiles: [] });
    assert.equal(await page.evaluate(() => App.activeProfile), null);

    await mock.emit('state:changed', snapshot({ settings: { theme: 'light' } }));
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    await mock.emit('state:changed', snapshot({ settings: { theme: 'sepia' } }));
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  });
});

test('a rejected first state leaves the empty state drawn', async () => {
  await session.withPage('/index.html', { rejections: { state_get: 'the shell is not registered' } }, async ({ page, mock }) => {
    await page.waitForFunction(() => window.__pexlorMock.calls.length > 0);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
    assert.deepEqual(await page.evaluate(() => [App.state.profiles, App.state.settings, App.activeProfile]), [[], {}, null]);
    assert.equal(await text(page, '#crosshair-hotkey'), 'Not set');
    assert.equal(await page.$eval('#crosshair-canvas', (c) => getComputedStyle(c).width), '0px', 'no crosshair in the preview');
    assert.deepEqual((await mock.calls()).map((c) => c.command), ['state_get']);
  });
});

test('notices and toasts show outside text as text', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const markup = '<img src=x onerror="window.injected=1"><b>Overlay</b> failed';
    await mock.emit('notice', { message: markup });
    const toast = () => page.$eval('.toast', (n) => ({
      text: n.textContent, elements: n.children.length, error: n.classList.contains('error'), shown: n.classList.contains('show') }));
    assert.deepEqual(await toast(), { text: markup, elements: 0, error: true, shown: true });
    assert.equal(await page.evaluate(() => window.injected), undefined);

    await page.evaluate(() => App.toast('Saved', false));
    assert.deepEqual(await toast(), { text: 'Saved', elements: 0, error: false, shown: true });
    assert.equal(await page.$$eval('.toast', (l) => l.length), 1, 'one toast element, reused');

    for (const payload of [{}, { message: '' }, null]) {
      await page.evaluate(() => { document.querySelector('.toast').textContent = 'unchanged'; });
      await mock.emit('notice', payload);
      assert.equal(await text(page, '.toast'), 'unchanged', JSON.stringify(payload));
    }
  });
});

test('a help link that fails shows its error; one that works shows nothing', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    await mock.reject('help_open_guide', { error: 'could not open the browser: no handler' });
    await page.click('.rail-button[data-action="help"]');
    await page.waitForSelector('.toast.show.error');
    assert.equal(await text(page, '.toast'), 'could not open the browser: no handler');

    await page.evaluate(() => document.querySelector('.toast').remove());
    await page.click('.rail-button[data-action="discord"]');
    await page.waitForTimeout(50);
    assert.equal(await page.$('.toast'), null);
    const commands = (await mock.calls()).map((c) => c.command);
    assert.deepEqual(commands.filter((c) => c.startsWith('help_')), ['help_open_guide', 'help_open_discord']);
  });
});

test('the update banner follows the update events', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    const banner = () => page.evaluate(() => {
      const b = document.getElementById('update-banner');
      const shown = (id) => !document.getElementById(id).hidden;
      return { shown: !b.hidden, text: document.getElementById('update-text').textContent,
        progress: shown('update-progress') ? document.getElementById('update-progress').textContent : null,
        buttons: shown('update-actions') };
    });
    assert.equal((await banner()).shown, false);

    await mock.emit('update:available', { version: '<i>2.0</i>', currentVersion: '1.1.7', body: '' });
    assert.deepEqual(await banner(), { shown: true, text: 'Pexlor <i>2.0</i> is available', progress: null, buttons: true });
    await page.waitForSelector('#update-banner.show');

    await page.click('#update-now');
    assert.deepEqual(await banner(), { shown: true, text: 'Updating to Pexlor <i>2.0</i>…', progress: 'Downloading…', buttons: false });
    assert.ok((await mock.calls()).some((c) => c.command === 'update_download_and_install'));

    await mock.emit('update:status', { status: 'downloading' });
    await mock.emit('update:progress', { chunkLength: 300, contentLength: 1000 });
    assert.equal((await banner()).progress, 'Downloading… 30%');
    await mock.emit('update:progress', { chunkLength: 900, contentLength: 1000 });
    assert.equal((await banner()).progress, 'Downloading… 100%', 'never above 100');
    await mock.emit('update:status', { status: 'downloading' });
    await mock.emit('update:progress', { chunkLength: 10, contentLength: null });
    assert.equal((await banner()).progress, 'Downloading…', 'no length, no percentage');
    await mock.emit('update:progress', { chunkLength: 10, contentLength: 1000 });
    assert.equal((await banner()).progress, 'Downloading… 2%', 'counting starts again at each download');

    await mock.emit('update:status', { status: 'downloaded' });
    assert.deepEqual(await banner(), { shown: true, text: 'Installing update…', progress: null, buttons: false });

    await mock.emit('update:status', { status: 'error', message: 'signature mismatch' });
    assert.deepEqual(await banner(), { shown: true, text: 'Pexlor <i>2.0</i> is available', progress: null, buttons: true });
    assert.equal(await text(page, '.toast'), 'signature mismatch');

    await page.click('#update-later');
    assert.equal((await banner()).shown, false);
    await mock.emit('update:status', { status: 'error' });
    assert.equal((await banner()).shown, false, 'an error with nothing announced shows only the toast');
    assert.equal(await text(page, '.toast'), 'Update failed. Please try again.');

    await mock.emit('update:available', {});
    assert.deepEqual(await banner(), { shown: true, text: 'Update available', progress: null, buttons: true });
    await mock.emit('update:status', { status: 'up_to_date' });
    assert.equal((await banner()).shown, false);
  });
});

test('prompt and confirm settle by their buttons and keys', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    const cases = [
      // dialog, action, result
      ['prompt', async () => { await page.fill('.dialog-input', '  Sniper  '); await page.keyboard.press('Enter'); }, 'Sniper'],
      ['prompt', () => page.keyboard.press('Escape'), null],
      ['prompt', () => page.click('.dialog .btn.primary'), 'start'],
      ['prompt', () => page.click('.dialog .btn.ghost'), null],
      ['confirm', () => page.click('.dialog .btn.danger'), true],
      ['confirm', () => page.keyboard.press('Enter'), false], // the focused "Cancel"
      ['confirm', () => page.mouse.click(5, 5), false],
    ];
    for (const [kind, act, expected] of cases) {
      await page.evaluate((k) => {
        window.settled = undefined;
        const p = k === 'prompt' ? App.promptText('Rename', 'start') : App.confirmText('Delete <b>it</b>?', 'Gone for good.');
        p.then((v) => { window.settled = v; });
      }, kind);
      await page.waitForSelector('.dialog-overlay');
      await act();
      await page.waitForFunction(() => window.settled !== undefined);
      assert.equal(await page.evaluate(() => window.settled), expected, `${kind} ${act}`);
      assert.equal(await page.$('.dialog-overlay'), null, 'the overlay goes when the dialog settles');
    }

    await page.evaluate(() => { App.promptText('Name'); });
    assert.equal(await page.$eval('.dialog-input', (n) => n.value), '');
    await page.mouse.click(5, 5);
    assert.ok(await page.$('.dialog-overlay'), 'a click outside a prompt does nothing');
    await page.keyboard.press('Escape');
    await page.evaluate(() => { App.confirmText('Delete <b>it</b>?', 'Gone.'); });
    assert.equal(await page.$eval('.dialog h2', (n) => n.textContent), 'Delete <b>it</b>?');
    assert.equal(await page.$eval('.dialog .btn.danger', (n) => n.textContent), 'Delete');
  });
});

// Where the focus is after each press of `key`: the index of the focused
// control among the top dialog's own, or -1 outside its box.
async function focusWalk(page, key, presses) {
  const seen = [];
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press(key);
    seen.push(await page.evaluate(() => {
      const boxes = document.querySelectorAll('.dialog');
      const box = boxes[boxes.length - 1];
      return Array.from(box.querySelectorAll('button, input')).indexOf(document.activeElement);
    }));
  }
  return seen;
}

test('an open dialog holds the keyboard: Tab goes round its box and the page behind is inert', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    const inertOutside = () => page.evaluate(() => ({
      rail: document.querySelector('.rail-button[data-view="crosshair"]').closest('[inert]') !== null,
      dialogs: Array.from(document.querySelectorAll('.dialog'), (box) => box.closest('[inert]') !== null),
      anyInert: document.querySelector('[inert]') !== null,
    }));
    const cases = [
      // dialog, where Tab takes the focus from the control it starts on, then Shift+Tab
      // (the prompt: input 0, Cancel 1, Save 2, from the input; the confirm: Cancel 0, Delete 1, from Cancel)
      ['prompt', () => App.promptText('Rename', 'x'), [1, 2, 0, 1, 2], [1, 0, 2, 1, 0]],
      ['confirm', () => App.confirmText('Delete it?', 'Gone.'), [1, 0, 1, 0, 1], [0, 1, 0, 1, 0]],
      ['alert', () => App.alertText('Could not add', 'No.'), [0, 0, 0], [0, 0, 0]],
    ];
    for (const [kind, show, tabs, backTabs] of cases) {
      await page.focus('.rail-button[data-view="home"]');
      await page.evaluate((source) => { window.settled = undefined; (0, eval)(source)().then((v) => { window.settled = v; }); },
        `(${show})`);
      await page.waitForSelector('.dialog-overlay');
      assert.deepEqual(await inertOutside(), { rail: true, dialogs: [false], anyInert: true }, kind);
      assert.deepEqual(await focusWalk(page, 'Tab', tabs.length), tabs, `${kind}: Tab`);
      assert.deepEqual(await focusWalk(page, 'Shift+Tab', backTabs.length), backTabs, `${kind}: Shift+Tab`);
      if (kind === 'confirm') {
        await page.keyboard.press('Escape');
        assert.ok(await page.$('.dialog-overlay'), 'the confirm has no keys of its own');
      }
      await page.click('.dialog .btn.ghost, .dialog .btn.primary');
      await page.waitForFunction(() => window.settled !== undefined || !document.querySelector('.dialog-overlay'));
      assert.deepEqual(await inertOutside(), { rail: false, dialogs: [], anyInert: false }, `${kind}: released`);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.view), 'home', `${kind}: focus given back`);
    }

    // An alert over a prompt holds the prompt too, and gives it back when it goes.
    await page.evaluate(() => { App.promptText('Name', 'x'); App.alertText('Could not save', 'No.'); });
    assert.deepEqual(await inertOutside(), { rail: true, dialogs: [true, false], anyInert: true });
    assert.deepEqual(await focusWalk(page, 'Tab', 2), [0, 0]);
    await page.click('.dialog[role="alertdialog"] .btn.primary');
    assert.deepEqual(await inertOutside(), { rail: true, dialogs: [false], anyInert: true });
    assert.deepEqual(await focusWalk(page, 'Tab', 3), [1, 2, 0]);
    await page.keyboard.press('Escape');
    assert.deepEqual(await inertOutside(), { rail: false, dialogs: [], anyInert: false });
  });
});

// Four Tabs and Enter once reached the rail behind "Delete crosshair" and
// switched the page while the dialog stayed open.
test('keys pressed in the Library\'s delete dialog stay in it', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    await page.click('.rail-button[data-view="library"]');
    await page.hover('.library-card[data-profile-id="p-dot"]');
    await page.click('.library-card[data-profile-id="p-dot"] [data-action="delete"]');
    await page.waitForSelector('.dialog-overlay');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.dialog-overlay'));
    assert.equal(await page.evaluate(() => document.querySelector('ui-page.active').id), 'view-library');
    assert.deepEqual((await mock.calls()).filter((c) => c.command === 'profile_delete'), [],
      'four Tabs from "Cancel" come back to it');
  });
});

test('the hotkey recorder turns one key press into an accelerator', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    await page.evaluate(() => {
      for (const id of ['rec-a', 'rec-b']) {
        const b = document.createElement('button');
        b.id = id;
        b.textContent = id === 'rec-a' ? 'Alt+X' : 'Ctrl+Y';
        document.body.appendChild(b);
      }
      window.done = [];
      window.addEventListener('keydown', () => window.done.push('page saw a key'));
    });
    const record = (id) => page.evaluate((i) => {
      App.recordHotkey(document.getElementById(i), null, (hotkey) => window.done.push(`${i}:${hotkey}`));
    }, id);
    const button = (id) => page.$eval(`#${id}`, (b) => ({ text: b.textContent, recording: b.classList.contains('recording') }));

    const cases = [
      // keys pressed, what the button shows after, what was reported
      [['Control+a'], 'Ctrl+A', ['rec-a:Ctrl+A']],
      [['Alt+Shift+KeyC'], 'Alt+Shift+C', ['rec-a:Alt+Shift+C']],
      [['F7'], 'F7', ['rec-a:F7']],
      [['Shift', 'Shift+Digit1', 'Control+Escape'], 'Alt+X', []],
      // Keys the native side cannot register leave the recording going.
      [['Control+Space', 'Control+ArrowUp', 'Alt+Home', 'Control+Enter', 'Control+F7'], 'Ctrl+F7', ['rec-a:Ctrl+F7']],
    ];
    for (const [keys, shown, reported] of cases) {
      await page.evaluate(() => { document.getElementById('rec-a').textContent = 'Alt+X'; window.done = []; });
      await record('rec-a');
      assert.deepEqual(await button('rec-a'), { text: 'Press keys…', recording: true });
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual(await button('rec-a'), { text: shown, recording: false }, keys.join(' '));
      assert.deepEqual(await page.evaluate(() => window.done), reported, 'no key reached the page');
    }

    // A key that cannot be a hotkey as pressed says what is wrong and the recording goes on.
    await page.evaluate(() => { window.done = []; });
    await record('rec-a');
    await page.keyboard.press('KeyK');
    assert.deepEqual(await button('rec-a'), { text: 'Add Ctrl or Alt', recording: true });
    await page.keyboard.press('Control+ArrowUp');
    assert.deepEqual(await button('rec-a'), { text: 'Use another key', recording: true });
    await page.keyboard.press('Alt+KeyK');
    assert.deepEqual(await button('rec-a'), { text: 'Alt+K', recording: false });
    assert.deepEqual(await page.evaluate(() => window.done), ['rec-a:Alt+K'], 'the hints reported nothing');

    // One recording at a time; a view switch or a lost focus ends it too.
    await page.evaluate(() => { document.getElementById('rec-a').textContent = 'Alt+X'; window.done = []; });
    await record('rec-a');
    await record('rec-b');
    assert.deepEqual(await button('rec-a'), { text: 'Alt+X', recording: false }, 'the first gives way, text restored');
    await page.keyboard.press('Control+KeyK');
    assert.deepEqual(await button('rec-b'), { text: 'Ctrl+K', recording: false });
    assert.deepEqual(await page.evaluate(() => window.done), ['rec-b:Ctrl+K']);

    for (const end of [() => page.evaluate(() => App.switchView('crosshair')),
      () => page.evaluate(() => window.dispatchEvent(new Event('blur')))]) {
      await page.evaluate(() => { window.done = []; });
      await record('rec-a');
      await end();
      assert.deepEqual(await button('rec-a'), { text: 'Alt+X', recording: false });
      await page.keyboard.press('KeyM');
      assert.deepEqual(await page.evaluate(() => window.done), ['page saw a key'], 'the listener is gone');
    }
  });
});

// A recording went on under a dialog: its window-level listener took the
// keys typed into the box, so Ctrl+K in a Rename prompt became a hotkey.
test('a dialog ends a hotkey recording, whichever comes first, and keys in it record nothing', async () => {
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    await page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'rec';
      document.body.appendChild(b);
      // A key the page answers with a dialog, heard before the recorder hears it.
      window.addEventListener('keydown', (e) => { if (e.key === 'F2') App.promptText('Name', 'x'); }, true);
      window.done = [];
    });
    const record = () => page.evaluate(() => {
      document.getElementById('rec').textContent = 'Alt+X';
      App.recordHotkey(document.getElementById('rec'), null, (hotkey) => window.done.push(hotkey));
    });
    const prompt = () => page.evaluate(() => { App.promptText('Name', 'x'); });
    const cases = [
      // how the two arrive
      ['recording, then a dialog', async () => { await record(); await prompt(); }],
      ['a dialog, then a recording', async () => { await prompt(); await record(); }],
      ['a dialog opened by a key the recorder hears', async () => { await record(); await page.keyboard.press('F2'); }],
    ];
    for (const [order, arrive] of cases) {
      await page.evaluate(() => { window.done = []; });
      await arrive();
      await page.waitForSelector('.dialog-input');
      await page.keyboard.press('End');
      await page.keyboard.type('ab');
      await page.keyboard.press('Control+KeyK');
      await page.keyboard.press('F7');
      assert.equal(await page.$eval('.dialog-input', (n) => n.value), 'xab', `${order}: the box took the keys`);
      await page.keyboard.press('Escape');
      assert.equal(await page.$('.dialog-overlay'), null, `${order}: Escape closed the prompt`);
      assert.deepEqual(await page.$eval('#rec', (b) => [b.textContent, b.classList.contains('recording')]),
        ['Alt+X', false], `${order}: the recording ended, its text put back`);
      assert.deepEqual(await page.evaluate(() => window.done), [], `${order}: nothing recorded`);
    }
  });
});

// The recorder against the native side's table of the keys it registers
// (frontend/shared/hotkey-keys.js, written from the parser): a typing key
// wants Ctrl, Alt or Super, and every key the table leaves out is refused,
// under any modifiers, so no hotkey is stored that never fires.
test('the recorder records exactly the hotkeys the native side registers', async () => {
  const HotkeyKeys = require('../../../frontend/shared/hotkey-keys.js');
  const TYPING = { hint: 'Add Ctrl or Alt' };
  const UNUSABLE = { hint: 'Use another key' };
  const cases = [
    [{ key: 'k' }, TYPING],
    [{ key: 'K', shiftKey: true }, TYPING],
    [{ key: '7' }, TYPING],
    [{ key: 'k', ctrlKey: true }, { accelerator: 'Ctrl+K' }],
    [{ key: 'K', altKey: true, shiftKey: true }, { accelerator: 'Alt+Shift+K' }],
    [{ key: '7', metaKey: true }, { accelerator: 'Super+7' }],
    [{ key: 'F7' }, { accelerator: 'F7' }],
    [{ key: 'F24', shiftKey: true }, { accelerator: 'Shift+F24' }],
    [{ key: 'F1', ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }, { accelerator: 'Ctrl+Alt+Shift+Super+F1' }],
    [{ key: 'F25', ctrlKey: true }, UNUSABLE],
    [{ key: ' ', altKey: true }, UNUSABLE],
    [{ key: 'ArrowUp', ctrlKey: true }, UNUSABLE],
    [{ key: 'Home', ctrlKey: true }, UNUSABLE],
    [{ key: 'Enter', metaKey: true }, UNUSABLE],
    [{ key: ',', ctrlKey: true }, UNUSABLE],
    [{ key: '!', shiftKey: true }, UNUSABLE],
    [{ key: 'é', ctrlKey: true }, UNUSABLE],
    [{ key: 'Dead' }, UNUSABLE],
    [{ key: 'Shift', shiftKey: true }, null],
    [{ key: 'Control', ctrlKey: true }, null],
    [{ key: 'AltGraph', ctrlKey: true, altKey: true }, null],
  ];
  // Every key of the recorder's naming the table does not hold, under every set of modifiers.
  const named = [' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Enter', 'CapsLock', 'Tab', 'Backspace',
    'Delete', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'PrintScreen', 'F25', 'F99', '-', '=', '[', ';', '/']
    .filter((key) => !Object.hasOwn(HotkeyKeys.keys, key));
  assert.ok(named.includes(' ') && named.includes('F25'), 'the table refuses Space and F25');
  const sets = [...Array(16).keys()].map((bits) => ({
    ctrlKey: (bits & 1) !== 0, altKey: (bits & 2) !== 0, shiftKey: (bits & 4) !== 0, metaKey: (bits & 8) !== 0,
  }));
  for (const key of named) for (const set of sets) cases.push([{ key, ...set }, UNUSABLE]);
  // Every key the table holds, with Ctrl and bare.
  for (const [key, { name, typing }] of Object.entries(HotkeyKeys.keys)) {
    cases.push([{ key, ctrlKey: true }, { accelerator: `Ctrl+${name}` }]);
    cases.push([{ key }, typing ? TYPING : { accelerator: name }]);
  }
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    const got = await page.evaluate((list) => list.map(([press]) => App.acceleratorOf(press)), cases);
    cases.forEach(([press, want], i) => assert.deepEqual(got[i], want, JSON.stringify(press)));
  });
});

// WCAG contrast of two [r, g, b] colours.
function contrast(a, b) {
  const luminance = (rgb) => {
    const [r, g, b2] = rgb.map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The two commonest colours of a 20 × 20 corner (one checkerboard tile) as
// the screen shows it.
async function checkCells(page, selector) {
  const box = await (await page.waitForSelector(selector, { state: 'visible' })).boundingBox();
  const { pixels } = await screenPixels(page, { x: box.x, y: box.y, width: 20, height: 20 });
  const counts = new Map();
  for (let i = 0; i < pixels.length; i += 4) {
    const key = `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`;
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 2).map(([key]) => key.split(',').map(Number));
}

test('in the light theme white and black art both stand out on every checkerboard', async () => {
  const surfaces = [
    ['home', '#home-crosshair-mini'], ['home', '#home-radar-mini'], ['crosshair', '#crosshair-stage'],
    ['magnifier', '#magnifier-scene'], ['draw', '#draw-canvas'], ['library', '#library-grid .card-thumb'],
    ['audio', '#audio-stage'],
  ];
  await session.withPage('/index.html', { state: snapshot({ settings: { theme: 'light' } }) }, async ({ page }) => {
    await appReady(page);
    for (const [view, selector] of surfaces) {
      await page.click(`.rail-button[data-view="${view}"]`);
      // The magnifier's scene is painted on the frame after the switch.
      const cells = await settledRead(() => checkCells(page, selector), (c) => c.length === 2);
      assert.equal(cells.length, 2, `${selector} shows checks`);
      for (const cell of cells) {
        for (const [art, rgb] of [['white', [255, 255, 255]], ['black', [0, 0, 0]]]) {
          const ratio = contrast(cell, rgb);
          assert.ok(ratio >= 3, `${art} art on ${selector}'s cell rgb(${cell}): ${ratio.toFixed(2)}:1`);
        }
      }
    }
  });
});
