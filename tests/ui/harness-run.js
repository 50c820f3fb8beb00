'use strict';
// Runs the native command harness over JSON lines with its own APPDATA:
// what it printed, its exit status, the store file and the bind files it left.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { skipWithout } = require('./native.js');

const harness = process.env.PEXLOR_COMMAND_HARNESS
  || path.resolve(__dirname, '../../build/linux/tools/command_harness/command_harness');
const skip = skipWithout(harness, 'native harness');

// `setup(appdata)` may put files in place first; `lines` may be a function of the folder.
function run(lines, { setup } = {}) {
  const appdata = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-harness-'));
  try {
    if (setup) setup(appdata);
    const list = typeof lines === 'function' ? lines(appdata) : lines;
    const result = spawnSync(harness, [], {
      input: list.map((l) => (typeof l === 'string' ? l : JSON.stringify(l))).join('\n') + '\n',
      env: { ...process.env, APPDATA: appdata, PEXLOR_LOG: 'off' },
      encoding: 'utf8',
      timeout: 20000,
      maxBuffer: 1 << 28,
    });
    const output = result.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
    const storePath = path.join(appdata, 'pexlor', 'pexlor-store.json');
    const store = fs.existsSync(storePath) ? JSON.parse(fs.readFileSync(storePath, 'utf8')) : null;
    const assetDir = path.join(appdata, 'pexlor', 'assets');
    const assets = fs.existsSync(assetDir)
      ? Object.fromEntries(fs.readdirSync(assetDir).sort().map((n) => [n, fs.readFileSync(path.join(assetDir, n))]))
      : {};
    const outside = fs.readdirSync(appdata).filter((n) => n !== 'pexlor').sort();
    return { status: result.status, output, store, assets, outside };
  } finally {
    fs.rmSync(appdata, { recursive: true, force: true });
  }
}

const answers = (output) => output.filter((o) => 'answer' in o || 'rejected' in o);

module.exports = { harness, skip, run, answers };
