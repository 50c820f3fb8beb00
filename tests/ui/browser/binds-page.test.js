'use strict';
// The Binds page against the mock host: cards from the snapshot, new text
// binds, the card actions, the stage preview and its drag placement, and
// the display sliders.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');
const { appReady, snapshot, sentSettings, drag, afterThrottle, toastText, callsOf, screenPixels } = require('../app-page.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==';

function bind(id, extra = {}) {
  return {
    id, name: id, kind: 'text', hotkey: '', favorite: false, createdAt: 1, updatedAt: 1, text: id, color: null,
    textSize: 0, asset: null, width: 0, height: 0, animated: false, scale: 0, volume: 0, durationMs: 0, ...extra,
  };
}

async function openBinds(body, { binds = [], settings = {}, answers = {}, ...options } = {}) {
  const state = snapshot({ binds, settings });
  await session.withPage('/index.html', { state, answers: { bind_preview: { dataUrl: PIXEL }, ...answers }, ...options }, async (s) => {
    await appReady(s.page);
    await s.page.click('.rail-button[data-view="binds"]');
    await body(s);
  });
}

const cards = (page) => page.$$eval('#binds-grid .bind-card', (n) => n.map((c) => [
  c.querySelector('.card-badge').textContent, c.querySelector('.card-name').textContent,
  c.querySelector('.card-size').textContent, c.classList.contains('active')]));
const previewStyle = (page) => page.$eval('#binds-preview-item', (n) => {
  const child = n.firstElementChild;
  return child ? { text: child.textContent, color: child.style.color, fontSize: child.style.fontSize,
    maxHeight: child.style.maxHeight, maxWidth: child.style.maxWidth, src: child.src || null,
    icon: child.querySelector('svg')?.dataset.icon ?? null } : null;
});

async function answerDialog(page, value) {
  await page.waitForSelector('.dialog');
  if (value === null) await page.click('.dialog .btn.ghost');
  else {
    await page.fill('.dialog-input', value);
    await page.click('.dialog .btn.primary');
  }
}

test('no binds: the hint and the empty text; "+ text" sends the whole new bind and selects it', async () => {
  await openBinds(async ({ page, mock }) => {
    assert.equal(await page.$eval('#binds-hint', (n) => n.hidden), false);
    assert.equal(await page.$eval('#binds-preview-item', (n) => n.hidden), true);
    assert.equal(await page.$eval('#binds-empty', (n) => (n.hidden ? null : n.textContent)),
      'No binds yet. Create one to fire text, images or sounds with a hotkey.');

    for (const answer of [null, '']) {
      await page.click('#binds-add-text');
      await answerDialog(page, answer);
    }
    assert.deepEqual(await callsOf(mock, 'bind_save'), [], 'a cancelled or empty prompt creates nothing');

    await page.click('#binds-add-text');
    assert.equal(await page.$eval('.dialog-input', (n) => n.value), 'EZ');
    await page.click('.dialog .btn.primary');
    await page.waitForSelector('#binds-grid .bind-card');
    const [sent] = await callsOf(mock, 'bind_save');
    const b = sent.bind;
    assert.deepEqual(Object.keys(b).sort(), ['animated', 'asset', 'color', 'createdAt', 'durationMs', 'favorite', 'height',
      'hotkey', 'id', 'kind', 'name', 'scale', 'text', 'textSize', 'updatedAt', 'volume', 'width']);
    assert.match(b.id, /^[0-9a-z]+-[0-9a-z]{1,8}$/);
    assert.ok(Number.isInteger(b.createdAt) && b.createdAt === b.updatedAt && Math.abs(b.createdAt - Date.now()) < 60000);
    const { id, createdAt, updatedAt, ...rest } = b;
    assert.deepEqual(rest, { name: 'EZ', kind: 'text', hotkey: '', favorite: false, text: 'EZ', color: '#ffffff',
      textSize: 0, asset: null, width: 0, height: 0, animated: false, scale: 0, volume: 0, durationMs: 0 });
    assert.deepEqual(await cards(page), [['Text', 'EZ', 'Text · no hotkey', true]]);
    assert.deepEqual(await previewStyle(page), { text: 'EZ', color: 'rgb(255, 255, 255)', fontSize: '24px',
      maxHeight: '', maxWidth: '', src: null, icon: null });
    assert.equal(await page.$eval('#binds-hint', (n) => n.hidden), true);
    assert.equal(await page.$eval('#binds-empty', (n) => n.hidden), true);
  });
});

test('the preview size of text and image binds', async () => {
  const rows = [
    [bind('big', { textSize: 200 }), {}, { fontSize: '96px' }],
    [bind('page', { textSize: 0 }), { bindTextSize: 30 }, { fontSize: '30px' }],
    [bind('tiny', { textSize: 0.5 }), {}, { fontSize: '1px' }],
    [bind('tall', { kind: 'image', asset: 'a.png', scale: 3 }), {}, { maxHeight: '320px', maxWidth: '360px', src: PIXEL }],
    [bind('half', { kind: 'image', asset: 'a.png', scale: 0 }), { bindImageScale: 0.5 }, { maxHeight: '70px' }],
    [bind('noise', { kind: 'sound', asset: 'a.wav' }), {}, { text: '', icon: 'sound' }],
  ];
  for (const [b, settings, expected] of rows) {
    await openBinds(async ({ page }) => {
      await page.waitForFunction(() => {
        const img = document.querySelector('#binds-preview-item img');
        return !img || img.src !== '';
      });
      const shown = await previewStyle(page);
      for (const [key, value] of Object.entries(expected)) assert.equal(shown[key], value, `${b.id} ${key}`);
    }, { binds: [b], settings });
  }
});

test('a long bind name is cut on its card and whole in its title', async () => {
  const name = 'A bind with a name far too long for the width of one card in the grid';
  await openBinds(async ({ page }) => {
    const shown = await page.$eval('.bind-card[data-bind-id="long"] .card-name',
      (n) => ({ title: n.title, cut: n.scrollWidth > n.clientWidth }));
    assert.deepEqual(shown, { title: name, cut: true });
  }, { binds: [bind('long', { name })] });
});

// A picture taller than its card's thumbnail: red above, blue below.
const TALL = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="400">'
  + '<rect width="40" height="200" fill="#ff0000"/><rect y="200" width="40" height="200" fill="#0000ff"/></svg>')}`;

test('a picture bind\'s card thumbnail shows the whole picture', async () => {
  await openBinds(async ({ page }) => {
    const thumb = await page.waitForSelector('.bind-card[data-bind-id="tall"] .bind-thumb img[src^="data:image/svg"]');
    await page.waitForFunction((img) => img.complete && img.naturalHeight > 0, thumb);
    const box = await (await page.$('.bind-card[data-bind-id="tall"] .bind-thumb')).boundingBox();
    // Red and blue rows as the screen shows them.
    const { pixels, width, height } = await screenPixels(page, box);
    const rows = { red: 0, blue: 0 };
    for (let y = 0; y < height; y++) {
      const i = (y * width + (width >> 1)) * 4;
      if (pixels[i] > 200 && pixels[i + 2] < 60) rows.red++;
      if (pixels[i + 2] > 200 && pixels[i] < 60) rows.blue++;
    }
    assert.ok(rows.red > 0 && rows.blue > 0 && Math.abs(rows.red - rows.blue) <= 2, JSON.stringify(rows));
  }, { binds: [bind('tall', { kind: 'image', asset: 'tall.svg' })], answers: { bind_preview: { dataUrl: TALL } } });
});

test('a bind named as markup shows as text; kind labels and hotkeys on the cards', async () => {
  const binds = [
    bind('<b id=x>y</b>', { text: '<i>t</i>', hotkey: 'Alt+H', color: '#ff0000' }),
    bind('gif', { kind: 'image', animated: true, asset: 'a.gif' }),
    bind('still', { kind: 'image', asset: 'a.png' }),
    bind('sound', { kind: 'sound' }),
    bind('odd', { kind: 'video' }),
  ];
  await openBinds(async ({ page }) => {
    assert.deepEqual(await cards(page), [
      ['Text', '<b id=x>y</b>', 'Text · Alt+H', true],
      ['GIF', 'gif', 'GIF · no hotkey', false],
      ['Image', 'still', 'Image · no hotkey', false],
      ['Sound', 'sound', 'Sound · no hotkey', false],
      ['Bind', 'odd', 'Bind · no hotkey', false],
    ]);
    assert.equal(await page.$('#x'), null, 'no element made from a name or text');
    assert.equal(await page.$eval('.bind-thumb-text', (n) => [n.textContent, n.style.color].join()), '<i>t</i>,rgb(255, 0, 0)');
    assert.equal(await page.$eval('.bind-hotkey', (n) => n.textContent), 'Alt+H');
    await page.click('.bind-card[data-bind-id="still"]');
    assert.deepEqual(await cards(page).then((c) => c.map((r) => r[3])), [false, false, true, false, false]);
    assert.equal((await previewStyle(page)).maxHeight, '70px');
  }, { binds });
});

test('card actions: hotkey, test, rename and delete; deleting the selected bind selects the first', async () => {
  await openBinds(async ({ page, mock }) => {
    await page.click('.bind-card[data-bind-id="two"]');
    const saved = async () => (await callsOf(mock, 'bind_save')).map((a) => a.bind);

    await page.click('.bind-card[data-bind-id="two"] .bind-hotkey');
    assert.equal(await page.textContent('.bind-card[data-bind-id="two"] .bind-hotkey'), 'Press keys…');
    await page.keyboard.press('Control+b');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'bind_save'));
    assert.deepEqual((await saved())[0], { ...bind('two'), hotkey: 'Ctrl+B' }, 'the whole bind with the new hotkey');
    await page.waitForFunction(() => document.querySelector('.bind-card[data-bind-id="two"] .card-size').textContent === 'Text · Ctrl+B');

    await page.click('.bind-card[data-bind-id="two"] .bind-test');
    assert.deepEqual(await callsOf(mock, 'bind_trigger'), [{ id: 'two' }]);

    for (const [answer, saves] of [[null, 1], ['two', 1], ['Second', 2]]) {
      await page.click('.bind-card[data-bind-id="two"] .bind-rename');
      assert.equal(await page.$eval('.dialog h2', (n) => n.textContent), 'Rename bind');
      await answerDialog(page, answer);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
      assert.equal((await saved()).length, saves, `rename to ${answer}`);
    }
    assert.equal((await saved())[1].name, 'Second');
    await page.waitForFunction(() => document.querySelector('.bind-card[data-bind-id="two"] .card-name').textContent === 'Second');
    assert.equal(await page.$eval('.bind-card[data-bind-id="two"]', (n) => n.classList.contains('active')), true,
      'clicks on the actions do not reach the card, and the selection survives the snapshot');

    await page.click('.bind-card[data-bind-id="two"] .bind-delete');
    assert.equal(await page.$eval('.dialog-message', (n) => n.textContent), 'Delete "Second"? This cannot be undone.');
    await page.click('.dialog .btn.ghost');
    assert.deepEqual(await callsOf(mock, 'bind_delete'), []);
    await page.click('.bind-card[data-bind-id="two"] .bind-delete');
    await page.click('.dialog .btn.danger');
    await page.waitForFunction(() => !document.querySelector('.bind-card[data-bind-id="two"]'));
    assert.deepEqual(await callsOf(mock, 'bind_delete'), [{ id: 'two' }]);
    assert.deepEqual((await cards(page)).map((c) => [c[1], c[3]]), [['one', true], ['three', false]]);
  }, { binds: [bind('one'), bind('two'), bind('three')] });
});

// "Set hotkey" and then Rename: the recording went on under the prompt, and
// Ctrl+K typed into it became the bind's hotkey without a word.
test('Rename ends a hotkey recording; the keys typed into its prompt are the prompt\'s', async () => {
  await openBinds(async ({ page, mock }) => {
    const hotkey = '.bind-card[data-bind-id="two"] .bind-hotkey';
    await page.click(hotkey);
    assert.equal(await page.textContent(hotkey), 'Press keys…');
    await page.click('.bind-card[data-bind-id="two"] .bind-rename');
    await page.waitForSelector('.dialog-input');
    assert.deepEqual(await page.$eval(hotkey, (n) => [n.textContent, n.classList.contains('recording')]), ['F9', false]);
    await page.keyboard.press('End');
    await page.keyboard.type('abc');
    await page.keyboard.press('Control+KeyK');
    assert.equal(await page.$eval('.dialog-input', (n) => n.value), 'twoabc');
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.dialog-overlay'), null, 'Escape is the prompt\'s');
    // The test's call comes after anything the keys above sent.
    await page.click('.bind-card[data-bind-id="two"] .bind-test');
    await page.waitForFunction(() => window.__pexlorMock.calls.some((c) => c.command === 'bind_trigger'));
    assert.deepEqual((await mock.calls()).map((c) => c.command).filter((c) => c.startsWith('bind_')), ['bind_trigger']);
    assert.equal(await page.textContent(hotkey), 'F9');
  }, { binds: [bind('one'), bind('two', { hotkey: 'F9' })] });
});

test('"+ image" and "+ sound": errors in their dialogs, a new bind selected, a cancel changes nothing', async () => {
  for (const [button, command, title] of [['#binds-add-image', 'bind_add_image', 'Could not add image'],
    ['#binds-add-sound', 'bind_add_sound', 'Could not add sound']]) {
    await openBinds(async ({ page, mock }) => {
      await mock.answer(command, { error: 'Could not read file: denied' });
      await page.click(button);
      await page.waitForSelector('.dialog');
      assert.deepEqual(await page.$eval('.dialog', (n) => [n.querySelector('h2').textContent,
        n.querySelector('.dialog-message').textContent, Array.from(n.querySelectorAll('button'), (b) => b.textContent)]),
      [title, 'Could not read file: denied', ['OK']]);
      await page.click('.dialog .btn.primary');
      assert.equal(await page.$('.dialog'), null);

      await mock.answer(command, null);
      await page.click(button);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 30)));
      assert.equal(await page.$('.dialog'), null, 'a cancelled file dialog shows nothing');
      assert.equal(await page.$eval('.bind-card[data-bind-id="one"]', (n) => n.classList.contains('active')), true);

      await page.evaluate((c) => window.__pexlorMock.answer(c, (_a, state) => {
        const made = { ...state.binds[0], id: 'made', name: 'made' };
        state.binds = [...state.binds, made];
        window.__pexlorMock.emit('state:changed', state);
        return made;
      }), command);
      await page.click(button);
      await page.waitForFunction(() => document.querySelector('.bind-card[data-bind-id="made"].active'));
      assert.equal(await page.$eval('.bind-card[data-bind-id="one"]', (n) => n.classList.contains('active')), false);

      // Over the real host the snapshot may arrive after the answer.
      await page.evaluate((c) => window.__pexlorMock.answer(c, (_a, state) => {
        const late = { ...state.binds[0], id: 'late', name: 'late' };
        setTimeout(() => {
          state.binds = [...state.binds, late];
          window.__pexlorMock.emit('state:changed', state);
        }, 50);
        return late;
      }), command);
      await page.click(button);
      await page.waitForFunction(() => document.querySelector('.bind-card[data-bind-id="late"].active'));
    }, { binds: [bind('one')] });
  }
});

test('dragging on the stage sends nothing until release, then both keys clamped to the stage', async () => {
  await openBinds(async ({ page, mock }) => {
    const area = await page.$eval('#binds-stage-area', (n) => n.getBoundingClientRect().toJSON());
    await page.mouse.move(area.left + area.width / 4, area.top + area.height / 2);
    await page.mouse.down();
    await page.mouse.move(area.left + area.width / 2, area.top + area.height / 4, { steps: 4 });
    await page.mouse.move(area.right + 80, area.top - 80, { steps: 4 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    assert.deepEqual(await sentSettings(mock), [], 'nothing is sent while dragging');
    assert.deepEqual(await page.$eval('#binds-preview-item', (n) => [n.style.left, n.style.top]), ['100%', '0%']);
    await page.mouse.up();
    await afterThrottle(page);
    assert.deepEqual(await sentSettings(mock), [{ bindPosX: 1, bindPosY: 0 }]);
  }, { binds: [bind('one')], clock: true });

  await openBinds(async ({ page, mock }) => {
    await page.click('#binds-stage-area');
    await afterThrottle(page);
    assert.deepEqual(await sentSettings(mock), [], 'a press without a selected bind does nothing');
  }, { clock: true });
});

test('sliders send numbers live; labels; reset sends the seven keys once', async () => {
  await openBinds(async ({ page, mock }) => {
    const labels = () => page.$$eval('#view-binds .field .value', (n) => n.map((e) => e.textContent));
    assert.deepEqual(await labels(), ['24 px', '50%', '0.3 s', '0.4 s', '50%']);
    assert.equal(await page.$eval('#binds-duration', (n) => n.value), '500', 'the slider rests at its minimum');
    const counts = await drag(page, [['binds-text-size', 40], ['binds-image-scale', 150], ['binds-volume', 80],
      ['binds-fade', 1000], ['binds-duration', 2500]]);
    assert.equal(counts[0], 1, 'the first moves at once');
    assert.deepEqual(await labels(), ['40 px', '150%', '2.5 s', '1.0 s', '80%'], 'labels follow at once');
    await afterThrottle(page);
    const sent = await sentSettings(mock);
    assert.deepEqual(sent, [{ bindTextSize: 40 }, { bindImageScale: 1.5, bindVolume: 0.8, bindFadeMs: 1000, bindDurationMs: 2500 }]);
    await page.click('#binds-reset');
    assert.deepEqual((await sentSettings(mock)).slice(2), [{ bindTextSize: 24, bindImageScale: 0.5, bindDurationMs: 500,
      bindFadeMs: 400, bindVolume: 0.5, bindPosX: 0.5, bindPosY: 0.5 }]);
    assert.deepEqual(await page.$eval('#binds-preview-item', (n) => [n.style.left, n.style.top]), ['50%', '50%']);
  }, { binds: [bind('one')], settings: { bindDurationMs: 300, bindPosX: 0.1 }, clock: true });
});

// A slider dragged on another page once had the hidden Binds page ask for
// every picture on each state:changed. A picture is asked for when its bind
// changes and the page is shown, and once for its card and the stage alike.
test('a bind\'s picture is asked for once per change of that bind, and only while the page is shown', async () => {
  const one = bind('one', { kind: 'image', asset: 'one.png' });
  const two = bind('two', { kind: 'image', asset: 'two.png' });
  const words = bind('words');
  const state = (binds, gap) => snapshot({ binds, settings: { gap } });
  await session.withPage('/index.html', { state: state([one, two, words], 4), answers: { bind_preview: { dataUrl: PIXEL } } },
    async ({ page, mock }) => {
      await appReady(page);
      const asked = async () => (await callsOf(mock, 'bind_preview')).map((args) => args.id);
      const emitStates = async (binds, count) => {
        for (let gap = 0; gap < count; gap++) await mock.emit('state:changed', state(binds, gap));
      };
      const show = async (view) => {
        await page.click(`.rail-button[data-view="${view}"]`);
        if (view === 'binds') {
          await page.waitForFunction(() => document.querySelectorAll('#binds-grid img[src^="data:"]').length === 2
            && document.querySelector('#binds-preview-item img[src^="data:"]') !== null);
        }
      };

      await show('crosshair');
      await emitStates([one, two, words], 10);
      assert.deepEqual(await asked(), [], 'the hidden page asks for nothing');

      await show('binds');
      assert.deepEqual((await asked()).sort(), ['one', 'two'], 'once a picture for the cards and the stage');
      await emitStates([one, two, words], 10);
      assert.equal((await asked()).length, 2, 'states that leave the binds as they were ask for nothing');

      const twoChanged = { ...two, asset: 'two-b.png', updatedAt: 2 };
      await emitStates([one, twoChanged, words], 3);
      assert.deepEqual((await asked()).slice(2), ['two'], 'a changed bind is asked for once');

      await show('home');
      const oneChanged = { ...one, updatedAt: 3 };
      await emitStates([oneChanged, twoChanged, words], 3);
      assert.equal((await asked()).length, 3, 'not while hidden');
      await show('binds');
      assert.deepEqual((await asked()).slice(3), ['one'], 'but once it is shown');
      await show('home');
      await show('binds');
      assert.equal((await asked()).length, 4, 'showing the page again asks for nothing');

      // A picture that fails is not asked for again with every state.
      await mock.reject('bind_preview', 'no such file');
      await emitStates([oneChanged, { ...twoChanged, updatedAt: 4 }, words], 5);
      assert.deepEqual((await asked()).slice(4), ['two']);
    });
});
