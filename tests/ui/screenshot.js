'use strict';
// Writes the review screenshot of the component test page to docs/.
const path = require('node:path');
const { startSession } = require('./harness.js');

const OUT = path.resolve(__dirname, '../../docs/frontend-components.png');

(async () => {
  const session = await startSession();
  try {
    await session.withPage('/test-pages/components.html', async ({ page }) => {
      await page.locator('#demo-dynamic .panel-body').waitFor();
      await page.screenshot({ path: OUT, fullPage: true });
    });
    console.log(`wrote ${OUT}`);
  } finally {
    await session.stop();
  }
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
