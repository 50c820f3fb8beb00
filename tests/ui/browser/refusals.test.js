'use strict';
// A command that refuses what a page sent: every page's save, rename and
// change paths show the refusal's own words in the error toast. The mock
// host refuses over-long names as the native reader does.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, slide, toastText, callsOf } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const LONG = 'n'.repeat(5000);
const nameRefused = (record, command) =>
  `invalid args \`${record}\` for command \`${command}\`: \`name\` is longer than 4096 bytes`;
const LOCKED = 'the store is locked';

async function answerDialog(page, value) {
  await page.waitForSelector('.dialog');
  if (value !== null) await page.fill('.dialog-input', value);
  await page.click('.dialog .btn.primary, .dialog .btn.danger');
}

async function recordKeys(page, button, keys) {
  await page.click(button);
  await page.keyboard.press(keys);
}

const CASES = [
  // what the user does, view, refusals set beforehand, the steps, the command, the toast
  ['a bind renamed to 5,000 characters', 'binds', {},
    (page) => page.click('.bind-card[data-bind-id="b-hello"] .bind-rename').then(() => answerDialog(page, LONG)),
    'bind_save', nameRefused('bind', 'bind_save')],
  ['a new text bind of 5,000 characters', 'binds', {},
    (page) => page.click('#binds-add-text').then(() => answerDialog(page, LONG)),
    'bind_save', nameRefused('bind', 'bind_save')],
  ['a recorded bind hotkey', 'binds', { bind_save: LOCKED },
    (page) => recordKeys(page, '.bind-card[data-bind-id="b-hello"] .bind-hotkey', 'Alt+K'), 'bind_save', LOCKED],
  ['a bind deleted', 'binds', { bind_delete: LOCKED },
    (page) => page.click('.bind-card[data-bind-id="b-hello"] .bind-delete').then(() => answerDialog(page, null)),
    'bind_delete', LOCKED],
  ['a bind tested', 'binds', { bind_trigger: 'the overlay is gone' },
    (page) => page.click('.bind-card[data-bind-id="b-hello"] .bind-test'), 'bind_trigger', 'the overlay is gone'],
  ['a bind image added', 'binds', { bind_add_image: 'no file dialog' },
    (page) => page.click('#binds-add-image'), 'bind_add_image', 'no file dialog'],
  ['a drawing saved under a 5,000-character name', 'draw', {},
    (page) => page.fill('#draw-name', LONG).then(() => page.click('#draw-save')),
    'profile_save', nameRefused('profile', 'profile_save')],
  ['a crosshair starred', 'library', { profile_save: LOCKED },
    (page) => page.click('.library-card[data-profile-id="p-dot"] .card-star'), 'profile_save', LOCKED],
  ['a crosshair made active', 'library', { profile_set_active: LOCKED },
    (page) => page.click('.library-card[data-profile-id="p-dot"]'), 'profile_set_active', LOCKED],
  ['a crosshair deleted', 'library', { profile_delete: LOCKED },
    (page) => page.hover('.library-card[data-profile-id="p-dot"]')
      .then(() => page.click('.library-card[data-profile-id="p-dot"] [data-action="delete"]'))
      .then(() => answerDialog(page, null)),
    'profile_delete', LOCKED],
  ['a recorded settings hotkey', 'settings', { settings_update: LOCKED },
    (page) => recordKeys(page, '#hotkey-toggle', 'Alt+K'), 'settings_update', LOCKED],
  ['a crosshair slider', 'crosshair', { settings_update: LOCKED },
    (page) => slide(page, 'thickness', 5), 'settings_update', LOCKED],
  ['the crosshair switch', 'crosshair', { overlay_toggle: 'the overlay thread is gone' },
    (page) => page.click('#overlay-switch-row'), 'overlay_toggle', 'the overlay thread is gone'],
];

test('a refused save, rename or change shows the refusal\'s own words in the error toast', async () => {
  for (const [what, view, rejections, act, command, expected] of CASES) {
    await session.withPage('/index.html', { rejections }, async ({ page }) => {
      await appReady(page);
      await page.evaluate((v) => App.switchView(v), view);
      await act(page);
      await page.waitForFunction((c) => window.__pexlorMock.calls.some((x) => x.command === c), command);
      await page.waitForFunction((text) => {
        const toast = document.querySelector('.toast.show');
        return toast !== null && toast.textContent === text;
      }, expected, { timeout: 5000 }).catch(() => {});
      assert.deepEqual(await page.$eval('.toast', (n) => [n.textContent, n.classList.contains('error')]).catch(() => null),
        [expected, true], what);
    });
  }
});

test('a refused settings change is taken back: the page reloads the stored state and draws it', async () => {
  await session.withPage('/index.html', { rejections: { settings_update: LOCKED } }, async ({ page, mock }) => {
    await appReady(page);
    await page.evaluate(() => App.switchView('settings'));
    const before = await page.$eval('#hotkey-toggle', (n) => n.textContent);
    await recordKeys(page, '#hotkey-toggle', 'Alt+K');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'state_get').length === 2);
    await page.waitForFunction((text) => document.getElementById('hotkey-toggle').textContent === text, before);
    assert.deepEqual(await toastText(page), [LOCKED, true]);
    assert.deepEqual((await callsOf(mock, 'settings_update')).map((a) => a.partial), [{ hotkeyToggle: 'Alt+K' }]);
  });
});

test('a refused "Update now" says why and gives the banner its buttons back', async () => {
  await session.withPage('/index.html', { rejections: { update_download_and_install: 'the updater is busy' } }, async ({ page }) => {
    await appReady(page);
    await page.evaluate(() => window.__pexlorMock.emit('update:available', { version: '9.9.9' }));
    await page.waitForSelector('#update-banner.show');
    await page.click('#update-now');
    await page.waitForSelector('.toast.show');
    assert.deepEqual(await toastText(page), ['the updater is busy', true]);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('update-text').textContent,
      document.getElementById('update-actions').hidden, document.getElementById('update-progress').hidden]),
    ['Pexlor 9.9.9 is available', false, true]);
  });
});
