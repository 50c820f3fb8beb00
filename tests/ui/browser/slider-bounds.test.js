'use strict';
// The page's sliders against the two tables of their bounds: every range
// input that moves a setting offers the bounds and step of that setting's row
// in the fixture the native suite writes (and keeps in step with the table),
// and every Draw tool slider those of its row in the Draw page's own table.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession } = require('../harness.js');
const { appReady } = require('../app-page.js');
const { skipWithout } = require('../native.js');

const fixturePath = path.resolve(__dirname, '../../fixtures/slider-bounds.json');

let session;
before(async () => { session = await startSession(); });
after(async () => { await session.stop(); });

test('every slider offers its row\'s bounds and step, a setting\'s or a Draw tool\'s', {
  skip: skipWithout(fixturePath, 'native slider bounds fixture'),
}, async () => {
  const settingRows = JSON.parse(fs.readFileSync(fixturePath, 'utf8'));
  await session.withPage('/index.html', async ({ page }) => {
    await appReady(page);
    // The tools' sliders go in steps of one, the markup's default.
    const toolRows = Object.entries(await page.evaluate(() => Draw.toolRanges))
      .map(([slider, { min, max }]) => ({ slider, key: 'Draw tool', min, max, step: 1 }));
    const rows = [...settingRows, ...toolRows];
    const inputs = await page.$$eval('input[type="range"]', (list) => list.map((n) => ({
      id: n.id, min: Number(n.min), max: Number(n.max), step: Number(n.step),
    })));
    const byId = new Map(inputs.map((input) => [input.id, input]));
    const shown = ({ min, max, step }) => `${min} to ${max}, step ${step}`;
    const differences = [];
    for (const row of rows) {
      const input = byId.get(row.slider);
      if (!input) differences.push(`${row.slider} (${row.key}): not on the page`);
      else if (shown(input) !== shown(row)) differences.push(`${row.slider} (${row.key}): page ${shown(input)}, table ${shown(row)}`);
    }
    const bound = new Set(rows.map((row) => row.slider));
    for (const { id } of inputs) {
      if (!bound.has(id)) differences.push(`${id}: in neither table`);
    }
    assert.deepEqual(differences, [], 'the page\'s sliders against their tables');
  });
});
