'use strict';
// The Status page against the mock host: every change sends the whole
// section, sliders preview before they send, reset, the network section, and
// the preview drawn from the live metrics.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, slide } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const STORED = {
  enabled: true, compact: false, textSize: 16, opacity: 80, corner: 'bottom_left', showAppearance: true,
  showMagnifier: true, showRadar: true, showCursor: false, showProfile: true, showFps: true, showConnection: false,
  showPing: true, showLoss: false, pingHost: '9.9.9.9', pingIntervalMs: 2000, futureKey: 'kept',
};

async function openStatus(options, body) {
  await session.withPage('/index.html', options, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="status"]');
    await body(s);
  });
}

const sentStatus = async (mock) => (await sentSettings(mock)).map((p) => p.status);
const lastStatus = async (mock) => (await sentStatus(mock)).at(-1);

test('every change sends the whole section with its one key changed', async () => {
  await openStatus({ state: snapshot({ settings: { status: STORED } }) }, async ({ page, mock }) => {
    const cases = [
      // action, key, value sent
      [() => page.click('#status-enabled'), 'enabled', false],
      [() => page.selectOption('#status-corner', 'top_left'), 'corner', 'top_left'],
      [() => page.click('#status-compact'), 'compact', true],
      [() => page.click('#status-show-loss'), 'showLoss', true],
      [() => page.click('#status-show-profile'), 'showProfile', false],
      [() => page.click('#status-network-toggle').then(() => page.fill('#status-ping-host', '  8.8.4.4 ')).then(() => page.press('#status-ping-host', 'Enter')), 'pingHost', '8.8.4.4'],
      [() => page.fill('#status-ping-host', '   ').then(() => page.press('#status-ping-host', 'Enter')), 'pingHost', '1.1.1.1'],
      [() => page.selectOption('#status-ping-interval', '500'), 'pingIntervalMs', 500],
    ];
    let expected = { ...STORED };
    for (const [act, key, value] of cases) {
      const before = (await sentStatus(mock)).length;
      await act();
      await page.waitForFunction((n) => window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length > n, before);
      expected = { ...expected, [key]: value };
      assert.deepEqual(await lastStatus(mock), expected, key);
      assert.deepEqual(await sentSettings(mock).then((l) => Object.keys(l.at(-1))), ['status'], 'only the section');
    }
    assert.equal(await page.$eval('#status-ping-host', (n) => n.value), '1.1.1.1', 'the empty field shows the default');
  });
});

test('a host being typed survives a snapshot and is sent on Enter', async () => {
  await openStatus({ state: snapshot({ settings: { status: STORED } }) }, async ({ page, mock }) => {
    await page.click('#status-network-toggle');
    await page.fill('#status-ping-host', '127.0.0.1');
    await mock.emit('state:changed', snapshot({ settings: { status: { ...STORED, showLoss: true } } }));
    assert.equal(await page.$eval('#status-ping-host', (n) => n.value), '127.0.0.1');
    await page.press('#status-ping-host', 'Enter');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
    assert.deepEqual(await lastStatus(mock), { ...STORED, showLoss: true, pingHost: '127.0.0.1' });
    await page.click('#status-corner');
    await mock.emit('state:changed', snapshot({ settings: { status: STORED } }));
    assert.equal(await page.$eval('#status-ping-host', (n) => n.value), '9.9.9.9', 'once left, the snapshot shows');
  });
});

test('the sliders preview while they move and send on release', async () => {
  await openStatus({ state: snapshot({ settings: { status: STORED } }) }, async ({ page, mock }) => {
    const mock$ = () => page.$eval('#status-mock', (n) => [n.style.fontSize, n.style.opacity]);
    assert.deepEqual(await mock$(), ['16px', '0.8']);
    await slide(page, 'status-size', 22);
    await slide(page, 'status-opacity', 35);
    assert.deepEqual([await page.$eval('#status-size-value', (n) => n.textContent), await page.$eval('#status-opacity-value', (n) => n.textContent)],
      ['22 px', '35%'], 'the labels follow at once');
    await page.waitForFunction(() => document.getElementById('status-mock').style.fontSize === '22px');
    assert.deepEqual(await mock$(), ['22px', '0.35']);
    await page.waitForTimeout(60);
    assert.deepEqual(await sentSettings(mock), [], 'nothing is sent while moving');
    await page.$eval('#status-size', (n) => n.dispatchEvent(new Event('change', { bubbles: true })));
    assert.deepEqual(await lastStatus(mock), { ...STORED, textSize: 22, opacity: 35 });
  });
});

test('reset keeps the switch and the Cursor row', async () => {
  for (const [enabled, showCursor] of [[true, false], [false, true]]) {
    const status = { ...STORED, enabled, showCursor, compact: true, showFps: true };
    await openStatus({ state: snapshot({ settings: { status } }) }, async ({ page, mock }) => {
      await page.click('#status-reset');
      await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
      assert.deepEqual(await lastStatus(mock), {
        enabled, compact: false, textSize: 14, opacity: 92, corner: 'top_right', showAppearance: true, showMagnifier: true,
        showRadar: true, showCursor, showProfile: true, showFps: false, showConnection: false, showPing: false,
        showLoss: false, pingHost: '1.1.1.1', pingIntervalMs: 1000, futureKey: 'kept',
      });
    });
  }
});

// The page's model read a stored 1500 ms as 1 s, and the next edit of any
// status setting wrote 1000 back over what the store had kept.
test('the probe intervals on offer are the store\'s; a stored one not among them is shown and kept', async () => {
  const { SettingWords } = require('../../../frontend/shared/setting-words.js');
  const choices = (page) => page.$$eval('#status-ping-interval option', (list) => list.map((o) => [Number(o.value), o.textContent]));
  const chosen = (page) => page.$eval('#status-ping-interval', (n) => [n.value, n.selectedOptions[0]?.textContent]);
  const offered = SettingWords['status.pingIntervalMs'];
  await openStatus({ state: snapshot({ settings: { status: { ...STORED, pingIntervalMs: 1500 } } }) }, async ({ page, mock }) => {
    await page.click('#status-network-toggle');
    assert.deepEqual((await choices(page)).map(([ms]) => ms), [500, 1000, 1500, 2000, 5000], 'in order, the stored one among them');
    assert.deepEqual(await chosen(page), ['1500', '1.5 s']);

    await page.click('#status-compact');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'settings_update'));
    assert.deepEqual(await lastStatus(mock), { ...STORED, pingIntervalMs: 1500, compact: true }, 'another edit keeps it');

    await page.selectOption('#status-ping-interval', '5000');
    await page.waitForFunction(() => window.__pexlorMock.calls.filter((c) => c.command === 'settings_update').length === 2);
    assert.equal((await lastStatus(mock)).pingIntervalMs, 5000);
    await mock.emit('state:changed', snapshot({ settings: { status: { ...STORED, pingIntervalMs: 5000 } } }));
    assert.deepEqual((await choices(page)).map(([ms]) => ms), offered, 'once not stored, only the store\'s list');
    assert.deepEqual(await chosen(page), ['5000', '5 s']);

    for (const ms of [3000, 500]) {
      await mock.emit('state:changed', snapshot({ settings: { status: { ...STORED, pingIntervalMs: ms } } }));
      assert.deepEqual(await chosen(page), [String(ms), `${ms / 1000} s`], `${ms} ms`);
    }
  });
});

test('the network section opens from the stored choice and stores each toggle', async () => {
  const open = (page) => page.evaluate(() => [document.getElementById('status-network-toggle').getAttribute('aria-expanded'),
    document.getElementById('status-network').hidden, localStorage.getItem('pexlor.statusNetworkOpen')]);
  await openStatus({}, async ({ page }) => {
    assert.deepEqual(await open(page), ['false', true, null]);
    await page.click('#status-network-toggle');
    assert.deepEqual(await open(page), ['true', false, '1']);
    await page.reload();
    await appReady(page);
    assert.deepEqual(await open(page), ['true', false, '1'], 'a new page starts open');
    await page.click('.rail-button[data-view="status"]');
    await page.click('#status-network-toggle');
    assert.deepEqual(await open(page), ['false', true, '0']);

    // Storage that cannot be reached: closed, and the toggle still works.
    await page.click('#status-network-toggle');
    await page.context().addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } });
    });
    await page.reload();
    await appReady(page);
    await page.click('.rail-button[data-view="status"]');
    const shown = () => page.evaluate(() => document.getElementById('status-network').hidden);
    assert.equal(await shown(), true);
    await page.click('#status-network-toggle');
    assert.equal(await shown(), false);
  });
});

// One line per row, its parts joined by a space; else the body's text.
const body = (page, id = 'status-mock-body') => page.$eval(`#${id}`, (n) => {
  const rows = [...n.querySelectorAll('.status-row')];
  if (rows.length === 0) return n.textContent;
  return rows.map((r) => [...r.children].map((c) => c.textContent).filter(Boolean).join(' ')).join('\n');
});

test('the preview: rows, the one-line layout, the empty text and the corner', async () => {
  const metrics = { fps: 7, network: { online: true, pingMs: 59.6, lossPct: 0.4 } };
  const settings = {
    overlayVisible: true,
    status: { ...STORED, showMagnifier: false, showRadar: false, showConnection: true, showLoss: true },
  };
  await openStatus({ state: snapshot({ settings, statusMetrics: metrics }) }, async ({ page, mock }) => {
    const look = () => page.evaluate(() => {
      const mock = document.getElementById('status-mock');
      return [[...mock.classList].sort().join(' '), document.getElementById('status-mock-head').hidden ? null
        : document.getElementById('status-mock-head').textContent];
    });
    assert.deepEqual(await look(), ['corner-bottom-left status-mock', 'Cross']);
    assert.equal(await body(page), 'Appearance ON\nFPS 7\nConnection Online\nPing 60 ms\nLoss 0%');
    assert.deepEqual(await page.$$eval('#status-mock-body .status-value', (l) => l.map((n) => n.className.split(' ')[1])),
      ['tone-on', 'tone-on', 'tone-on', 'tone-warn']);

    await mock.emit('state:changed', snapshot({ settings: { ...settings, status: { ...settings.status, compact: true, enabled: false } }, statusMetrics: metrics }));
    assert.deepEqual(await look(), ['compact corner-bottom-left is-off status-mock', null], 'no head in one line');
    assert.equal(await page.$eval('#status-mock-body', (n) => n.textContent),
      'Cross  |  Appearance ON  |  FPS   7  |  Connection Online  |  Ping  60 ms  |  Loss   0%');

    const none = { ...settings.status, showAppearance: false, showCursor: false, showFps: false, showConnection: false, showPing: false, showLoss: false };
    await mock.emit('state:changed', snapshot({ settings: { status: none } }));
    assert.equal(await body(page), 'No statuses enabled');
    assert.deepEqual(await look(), ['corner-bottom-left status-mock', 'Cross'], 'the name still shows in the head');
    await mock.emit('state:changed', snapshot({ settings: { status: { ...none, compact: true } } }));
    assert.equal(await body(page), 'Cross', 'one line: the name alone');
  });
});

test('a status:metrics event re-renders only the Status preview and the Home tile', async () => {
  const settings = { status: { ...STORED, showPing: true, compact: false } };
  await openStatus({ state: snapshot({ settings }) }, async ({ page, mock }) => {
    await page.evaluate(() => {
      window.__renders = [];
      const spy = (member) => () => window.__renders.push(member);
      App.registerPage({ render: spy('render'), viewChanged: spy('viewChanged'), metricsChanged: spy('metricsChanged') });
    });
    const crosshairControl = await page.$eval('#scale', (n) => { n.value = '999'; return n.value; });
    await mock.emit('status:metrics', { fps: 240.4, network: { online: false, pingMs: 130, lossPct: 5 } });
    assert.equal(await body(page), 'Appearance ON\nMagnifier OFF\nRadar OFF\nFPS 240\nPing 130 ms');
    assert.match(await body(page, 'home-status-body'), /FPS 240\nPing 130 ms$/);
    assert.deepEqual(await page.evaluate(() => window.__renders), ['metricsChanged']);
    assert.equal(await page.$eval('#scale', (n) => n.value), crosshairControl, 'no other page is rendered');
    await mock.emit('status:metrics', null);
    assert.equal(await body(page), 'Appearance ON\nMagnifier OFF\nRadar OFF\nFPS —\nPing —');
  });
});
