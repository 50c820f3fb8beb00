'use strict';
// The Settings page against the mock host: the served texts, recorded
// hotkeys, the behaviour switches and the theme, and the other pages' badges.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, callsOf } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const BUTTONS = ['hotkey-toggle', 'hotkey-switch', 'hotkey-magnifier', 'hotkey-audio', 'hotkey-status', 'hotkey-cursor',
  'hotkey-zoom-in', 'hotkey-zoom-out', 'hotkey-zoom-reset'];
const buttonTexts = (page) => page.evaluate((ids) => ids.map((id) => document.getElementById(id).textContent), BUTTONS);

test('the served texts before the first state, then the stored hotkeys or their empty texts', async () => {
  // A refused first load draws nothing, so the served markup shows until a snapshot.
  const s = await session.open('/index.html', { rejections: { state_get: 'not yet' } });
  try {
    await s.page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'state_get'));
    await s.page.waitForTimeout(30);
    assert.deepEqual(await buttonTexts(s.page),
      ['Alt+X', 'Alt+C', 'Alt+Z', 'Alt+A', 'Alt+V', 'Alt+Shift+C', 'Ctrl+T', 'Ctrl+G', 'Ctrl+R']);
    assert.equal(await s.page.$eval('#about-line', (n) => n.textContent), 'Custom crosshair overlay & editor · v1.1.7');

    const settings = {
      hotkeyToggle: 'Ctrl+K', hotkeySwitch: '', hotkeyMagnifier: 'Alt+M', hotkeyStatus: '', hotkeyCursor: 'F8',
      hotkeyZoomIn: 'Ctrl+Up', hotkeyZoomOut: '', hotkeyZoomReset: 'Ctrl+0', audio: { hotkeyAudio: '' },
    };
    await s.mock.emit('state:changed', snapshot({ settings, audio: null }));
    assert.deepEqual(await buttonTexts(s.page),
      ['Ctrl+K', 'Not set', 'Alt+M', 'Alt+A', 'Not set', 'F8', 'Ctrl+Up', 'Not set', 'Ctrl+0']);
    assert.deepEqual(await s.page.evaluate(() => ['crosshair-hotkey', 'magnifier-hotkey', 'cursor-hotkey'].map((id) =>
      document.getElementById(id).textContent)), ['Ctrl+K', 'Alt+M', 'F8'], 'the other pages\' badges');
    await s.mock.emit('state:changed', snapshot({ settings: { audio: { hotkeyAudio: 'Alt+R' } }, audio: null }));
    assert.deepEqual((await buttonTexts(s.page)).slice(0, 4), ['Not set', 'Not set', 'Not set', 'Alt+R']);
    assert.deepEqual(await s.page.evaluate(() => ['crosshair-hotkey', 'magnifier-hotkey', 'cursor-hotkey'].map((id) =>
      document.getElementById(id).textContent)), ['Not set', 'Not set', 'Not set']);
    await s.assertClean();
  } finally {
    await s.close();
  }
});

test('each hotkey row sends its key; the radar\'s goes through audio_update', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    await page.click('.rail-button[data-view="settings"]');
    const rows = [
      ['hotkey-toggle', 'hotkeyToggle'], ['hotkey-switch', 'hotkeySwitch'], ['hotkey-magnifier', 'hotkeyMagnifier'],
      ['hotkey-status', 'hotkeyStatus'], ['hotkey-cursor', 'hotkeyCursor'], ['hotkey-zoom-in', 'hotkeyZoomIn'],
      ['hotkey-zoom-out', 'hotkeyZoomOut'], ['hotkey-zoom-reset', 'hotkeyZoomReset'],
    ];
    for (const [id, key] of rows) {
      await page.click(`#${id}`);
      assert.equal(await page.$eval(`#${id}`, (n) => n.textContent), 'Press keys…');
      await page.keyboard.press('Control+Shift+K');
      assert.deepEqual((await sentSettings(mock)).at(-1), { [key]: 'Ctrl+Shift+K' }, id);
      assert.equal(await page.$eval(`#${id}`, (n) => n.textContent), 'Ctrl+Shift+K');
    }
    // The same accelerator twice: both rows show it, nothing checks.
    assert.equal((await sentSettings(mock)).length, rows.length);

    await page.click('#hotkey-toggle');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#hotkey-toggle', (n) => n.textContent), 'Ctrl+Shift+K', 'Escape keeps it');
    assert.equal((await sentSettings(mock)).length, rows.length);

    await page.click('#hotkey-audio');
    await page.keyboard.press('Alt+R');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'audio_update'));
    assert.deepEqual(await callsOf(mock, 'audio_update'), [{ partial: { hotkeyAudio: 'Alt+R' } }]);
    assert.equal((await sentSettings(mock)).length, rows.length, 'not through settings_update');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('hotkey-audio').textContent,
      document.getElementById('audio-hotkey').textContent]), ['Alt+R', 'Alt+R'], 'the Radar page shows it too');
  });
});

test('the behaviour switches: what shows them on, and what they send', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    await page.click('.rail-button[data-view="settings"]');
    const ids = ['set-minimize-tray', 'set-sound-enabled', 'set-start-minimized', 'set-launch-startup', 'set-theme'];
    const shown = () => page.evaluate((list) => list.map((id) => document.getElementById(id).checked), ids);
    const cases = [
      // settings, shown on
      [{}, [true, true, false, false, false]],
      [{ minimizeToTray: false, soundEnabled: false, startMinimized: true, launchOnStartup: true, theme: 'light' }, [false, false, true, true, true]],
      [{ minimizeToTray: 0, soundEnabled: null, startMinimized: 'yes', launchOnStartup: 1, theme: 'Light' }, [true, true, false, false, false]],
    ];
    for (const [settings, on] of cases) {
      await mock.emit('state:changed', { ...snapshot(), settings });
      assert.deepEqual(await shown(), on, JSON.stringify(settings));
    }

    await mock.emit('state:changed', { ...snapshot(), settings: {} });
    for (const id of ids) await page.click(`#${id}`);
    assert.deepEqual(await sentSettings(mock), [
      { minimizeToTray: false }, { soundEnabled: false }, { startMinimized: true }, { launchOnStartup: true }, { theme: 'light' },
    ]);
  });
});

test('the theme switch turns the window light before any answer', async () => {
  await session.withPage('/index.html', async ({ page, mock }) => {
    await appReady(page);
    await page.click('.rail-button[data-view="settings"]');
    // Clicked and read in one turn of the page's script thread: no answer can be in yet.
    const flip = () => page.evaluate(() => {
      const before = document.documentElement.dataset.theme;
      document.getElementById('set-theme').click();
      return [before, document.documentElement.dataset.theme,
        getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()];
    });
    assert.deepEqual(await flip(), ['dark', 'light', '#f4f6f9']);
    assert.deepEqual(await flip(), ['light', 'dark', '#151618']);
    assert.deepEqual(await sentSettings(mock), [{ theme: 'light' }, { theme: 'dark' }]);
  });
});
