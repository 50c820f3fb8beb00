'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startSession } = require('../harness.js');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

const PAGE = '/test-pages/components.html';

// A compact picture of an element's tree: tag, id, classes and a few attributes.
function outline(page, selector) {
  return page.evaluate((sel) => {
    const KEEP = ['for', 'type', 'role', 'aria-label', 'aria-expanded', 'data-tooltip', 'tabindex', 'slot', 'title'];
    function walk(node) {
      if (node.nodeType === Node.TEXT_NODE) return JSON.stringify(node.data);
      let text = node.localName;
      if (node.id) text += '#' + node.id;
      for (const c of node.classList) text += '.' + c;
      for (const a of KEEP) if (node.hasAttribute(a)) text += `[${a}=${node.getAttribute(a)}]`;
      const kids = Array.from(node.childNodes).map(walk);
      return kids.length ? `${text}(${kids.join(' ')})` : text;
    }
    return walk(document.querySelector(sel));
  }, selector);
}

test('every component expands as the markup gives it, with no page problem', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const pages = await page.evaluate(() => Array.from(document.querySelectorAll('ui-page'), (p) => ({
      id: p.id,
      classes: p.className,
      role: p.getAttribute('role'),
      label: p.getAttribute('aria-label'),
      title: p.getAttribute('title'),
      children: Array.from(p.children, (c) => c.localName + (c.className ? '.' + c.className.replace(/ /g, '.') : '')),
      body: Array.from(p.querySelector(':scope > .page-body').children, (c) => c.localName),
    })));
    assert.deepEqual(pages, [
      {
        id: 'view-demo-stage', classes: 'active view', role: 'region', label: 'Stage page', title: null,
        children: ['div.page-body'], body: ['ui-stage', 'ui-inspector'],
      },
      {
        id: 'view-demo-wide', classes: 'active view', role: 'region', label: 'Wide page', title: null,
        children: ['div.page-body.wide', 'ui-panel.panel'], body: ['div'],
      },
    ]);

    const figures = ['Cross', 'T-shaped', 'Diagonal cross', 'Chevron', '3-ray', '2 dots', 'Dot', 'Circle', 'Square', 'Predator']
      .map((name) => `figure(canvas figcaption("${name}"))`).join(' ');
    assert.equal(await outline(page, 'ui-stage'),
      `ui-stage.panel.stage(div.stage-inner.column(div#demo-shapes.demo-shapes(${figures}) ` +
      'ui-empty.empty-state("No crosshair selected")))');

    assert.equal(await outline(page, 'ui-inspector > .inspector-head'),
      'div.inspector-head(div.inspector-head-title(h2("Crosshair") ' +
      'ui-info-tip.info-tip[role=button][aria-label=More information]' +
      '[data-tooltip=Every crosshair of the library can be shown here.][tabindex=0]("i")) ' +
      'div.inspector-head-actions(ui-switch[aria-label=Show crosshair](label.switch(' +
      'input#demo-master[type=checkbox][aria-label=Show crosshair] span.slider))))');
    assert.deepEqual(await page.evaluate(() => {
      const inspector = document.querySelector('ui-inspector');
      return {
        title: inspector.getAttribute('title'),
        parts: Array.from(inspector.children, (c) => c.className),
        body: Array.from(inspector.querySelector('.inspector-body').children, (c) => c.localName + ':' + c.hasAttribute('slot')),
        foot: inspector.querySelector('.inspector-foot').innerHTML,
      };
    }), {
      title: null,
      parts: ['inspector-head', 'inspector-body', 'inspector-foot'],
      body: ['div:false'],
      foot: '<button id="demo-reset" type="button">Reset to defaults</button>',
    });
  });
});

test('panels: titled, with actions, untitled, collapsible and collapsed', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const sizePanel = await outline(page, 'ui-panel:has(#scale) > .panel-head');
    assert.equal(sizePanel, 'div.panel-head(div.panel-title-row(h2("Size")) div.panel-head-actions)');
    assert.equal(await outline(page, '#demo-library > .panel-head'),
      'div.panel-head(div.panel-title-row(h2("Library")) div.panel-head-actions(div(' +
      'ui-info-tip.info-tip.info-tip-end[role=button][aria-label=More information]' +
      '[data-tooltip=Share codes carry the crosshair\'s name.][tabindex=0]("?"))))');
    assert.deepEqual(await page.evaluate(() => Array.from(document.getElementById('demo-untitled').children, (c) => c.className)),
      ['panel-body'], 'no head without title, actions or toggle');

    const state = (sel) => page.evaluate((s) => {
      const panel = document.querySelector(s);
      const toggle = panel.querySelector(':scope > .panel-head > button.panel-toggle');
      return {
        classes: panel.className,
        expanded: toggle.getAttribute('aria-expanded'),
        type: toggle.type,
        toggle: Array.from(toggle.children, (c) => c.localName + ':' + c.textContent),
        bodyShown: panel.querySelector(':scope > .panel-body').checkVisibility(),
      };
    }, sel);
    const options = 'ui-panel:has(#outline)';
    assert.deepEqual(await state(options), {
      classes: 'panel collapsible', expanded: 'true', type: 'button', toggle: ['svg:', 'h2:Options'], bodyShown: true,
    });
    await page.click(`${options} .panel-toggle`);
    assert.deepEqual(await state(options), {
      classes: 'panel collapsible collapsed', expanded: 'false', type: 'button', toggle: ['svg:', 'h2:Options'], bodyShown: false,
    });
    await page.click(`${options} .panel-toggle`);
    assert.equal((await state(options)).expanded, 'true');

    const advanced = 'ui-panel:has(ui-field[label="Hidden while collapsed"])';
    assert.deepEqual(await state(advanced), {
      classes: 'panel collapsible collapsed', expanded: 'false', type: 'button', toggle: ['svg:', 'h2:Advanced'], bodyShown: false,
    });
  });
});

test('sliders, fields, switches, check rows, tips and empty states', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const slider = (name) => page.evaluate((n) => {
      const input = document.getElementById(n);
      const host = input.closest('ui-slider');
      const label = host.querySelector(':scope > label');
      const tip = label.querySelector('ui-info-tip');
      return {
        host: host.className,
        labelFor: label.htmlFor,
        text: label.firstChild.data,
        tip: tip && [tip.getAttribute('aria-label'), tip.dataset.tooltip, tip.textContent],
        value: [label.querySelector('.value').id, label.querySelector('.value').textContent],
        input: [input.type, input.min, input.max, input.step, input.value, input.disabled],
        hint: host.querySelector(':scope > .field-hint')?.textContent ?? null,
        order: Array.from(host.children, (c) => c.localName),
      };
    }, name);
    assert.deepEqual(await slider('scale'), {
      host: 'field', labelFor: 'scale', text: 'Scale',
      tip: ['About the scale', 'Scales the crosshair picture.', 'i'],
      value: ['scale-value', '100%'], input: ['range', '10', '400', '1', '100', false], hint: null,
      order: ['label', 'input'],
    });
    assert.deepEqual(await slider('thickness'), {
      host: 'field', labelFor: 'thickness', text: 'Thickness', tip: null,
      value: ['thickness-label', '2 px'], input: ['range', '1', '10', '1', '2', false],
      hint: 'Only drawn shapes get thicker.', order: ['label', 'input', 'div'],
    });
    assert.deepEqual((await slider('locked')).input, ['range', '0', '100', '1', '30', true]);
    assert.deepEqual((await slider('locked')).value, ['locked-value', '30']);

    assert.equal(await outline(page, 'ui-field:has(#colour)'),
      'ui-field.field[for=colour](label[for=colour]("Colour" " " span#colour-value.value("#5ee5bc")) ' +
      'input#colour[type=color] div.field-hint("Any colour of the picker."))');
    assert.equal(await outline(page, '#demo-slotted'),
      'ui-field#demo-slotted.field(label(span("Slotted label")) input[type=text])');
    assert.equal(await outline(page, '#demo-bare'), 'ui-field#demo-bare.field(input[type=text])');

    const inputs = await page.evaluate(() => Object.fromEntries(
      ['demo-master', 'compact-on', 'compact-off', 'switch-off', 'switch-disabled', 'outline', 'not-checked']
        .map((id) => {
          const input = document.getElementById(id);
          return [id, [input.parentElement.className, input.checked, input.disabled]];
        })));
    assert.deepEqual(inputs, {
      'demo-master': ['switch', true, false],
      'compact-on': ['switch switch-compact', true, false],
      'compact-off': ['switch switch-compact', false, false],
      'switch-off': ['switch', false, false],
      'switch-disabled': ['switch', false, true],
      outline: ['check-row', true, false],
      'not-checked': ['check-row', false, false],
    });
    assert.equal(await outline(page, 'ui-check-row[name=outline]'),
      'ui-check-row(label.check-row(input#outline[type=checkbox] span("Outline")))');
    await page.click('label:has(#switch-off)');
    assert.equal(await page.isChecked('#switch-off'), true, 'the label toggles its checkbox');

    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('ui-empty'), (e) => [e.className, e.textContent])),
      [['empty-state', 'No crosshair selected'], ['empty-state', 'No crosshairs yet']]);

    const tipShown = () => page.evaluate(() =>
      getComputedStyle(document.querySelector('ui-inspector ui-info-tip'), '::after').visibility);
    assert.equal(await tipShown(), 'hidden');
    await page.hover('ui-inspector ui-info-tip');
    assert.equal(await tipShown(), 'visible');
  });
});

test('the switch and the check row sizes follow the stylesheet', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const box = (sel) => page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return [r.width, r.height];
    }, sel);
    assert.deepEqual(await box('label:has(#switch-off)'), [42, 24]);
    assert.deepEqual(await box('label:has(#compact-off)'), [34, 20]);
    assert.deepEqual(await page.evaluate(() => ['ui-switch', 'ui-check-row', 'ui-stage', 'ui-inspector', 'ui-panel']
      .map((t) => getComputedStyle(document.querySelector(t)).display)), ['contents', 'contents', 'flex', 'flex', 'block']);
  });
});

test('elements made by a script mount when connected; outside text stays text', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    assert.equal(await outline(page, '#demo-dynamic'),
      'ui-panel#demo-dynamic.panel(div.panel-head(div.panel-title-row(h2("Imported <img src=x onerror=alert(1)>")) ' +
      'div.panel-head-actions) div.panel-body(ui-slider.field(label[for=dynamic]("Created by a script" " " ' +
      'span#dynamic-value.value("40")) input#dynamic[type=range])))');
    assert.equal(await page.locator('#demo-dynamic img').count(), 0);

    const made = await page.evaluate(() => {
      const tip = document.createElement('ui-info-tip');
      const before = tip.className;
      document.body.appendChild(tip);
      return [before, tip.className, tip.textContent];
    });
    assert.deepEqual(made, ['', 'info-tip', 'i']);
  });
});

test('mounting again changes nothing', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const [first, second] = await page.evaluate(() => {
      const html = document.body.innerHTML;
      UI.upgradeAll();
      UI.upgradeAll();
      return [html, document.body.innerHTML];
    });
    assert.equal(second, first);
    assert.deepEqual(await page.evaluate(() => Object.keys(window.UI)), ['upgradeAll', 'icon']);
  });
});

test('markup parsed while loading mounts before later DOMContentLoaded handlers', async () => {
  await session.withPage('/test-pages/loading.html', async ({ page }) => {
    assert.deepEqual(await page.evaluate(() => window.loadingProbe), {
      whileLoading: false,
      onReady: { early: true, late: true },
    });
  });
});

test('without the component script only ui-page shows', async () => {
  await session.withPage('/test-pages/undefined.html', async ({ page }) => {
    const shown = await page.evaluate(() => Array.from(document.body.children, (e) => [e.id, e.checkVisibility()]));
    assert.deepEqual(shown, [
      ['page', true], ['stage', false], ['inspector', false], ['panel', false], ['field', false],
      ['slider', false], ['switch', false], ['check-row', false], ['info-tip', false], ['empty', false],
    ]);
  });
});

test('the page draws the shapes with Raster under the page policy', async () => {
  await session.withPage(PAGE, async ({ page }) => {
    const drawn = await page.evaluate(() => Array.from(document.querySelectorAll('#demo-shapes canvas'), (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let covered = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) covered++;
      return [canvas.dataset.shape, covered > 0];
    }));
    assert.deepEqual(drawn.map(([id]) => id),
      ['cross', 'tcross', 'diagonal', 'chevron', 'ray3', 'dots2', 'dot', 'circle', 'square', 'predator']);
    assert.ok(drawn.every(([, any]) => any), 'every canvas holds pixels');
  });
});
