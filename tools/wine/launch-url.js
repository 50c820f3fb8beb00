'use strict';
// The launch URL that pexlor.exe handed its browser (tests/e2e/record-launch.sh
// writes the browser's arguments to the launch file), once it is there.
const fs = require('node:fs');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launchUrl(file, tries = 600) {
  for (let i = 0; i < tries; i++) {
    const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
    const line = text.split('\n').find((l) => l.startsWith('--app='));
    if (line) return line.slice('--app='.length);
    await sleep(100);
  }
  throw new Error('no launch URL');
}

module.exports = { launchUrl };
