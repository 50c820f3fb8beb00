'use strict';
// The program's asset embedder and the test server must send one policy:
// pages that pass here would otherwise be blocked in the program, or the reverse.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { contentSecurityPolicy, scriptHash } = require('../server.js');
const { readFrontend, policyFor, hashOf } = require('../../../tools/embed_frontend/embed-frontend.js');

const FRONTEND = path.resolve(__dirname, '../../../frontend');

test('the embedded policy of every page equals the test server policy', () => {
  const frontend = readFrontend(FRONTEND);
  const pages = frontend.files.filter((f) => f.key.endsWith('.html')).map((f) => f.key);
  for (const key of pages.length > 0 ? pages : ['/index.html']) {
    assert.equal(policyFor(frontend, key), contentSecurityPolicy(), key);
  }
});

// The document links one stylesheet; the program must serve each sheet it imports.
test('every sheet styles.css imports is embedded', () => {
  const keys = new Set(readFrontend(FRONTEND).files.map((f) => f.key));
  const sheet = fs.readFileSync(path.join(FRONTEND, 'styles.css'), 'utf8');
  const imports = [...sheet.matchAll(/@import url\("([^"]+)"\);/g)].map((m) => `/${m[1]}`);
  assert.notDeepEqual(imports, [], 'styles.css imports its parts');
  for (const key of imports) assert.ok(keys.has(key), key);
});

test('both hash a CR LF script over its LF form', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-policy-'));
  try {
    const file = path.join(dir, 'crlf.js');
    fs.writeFileSync(file, "'use strict';\r\nwindow.A = 1;\r\n");
    assert.equal(hashOf(fs.readFileSync(file)), scriptHash(file));
    assert.equal(hashOf(Buffer.from("'use strict';\nwindow.A = 1;\n")), scriptHash(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('an inline script of a page is hashed into that page alone', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-policy-'));
  try {
    fs.writeFileSync(path.join(dir, 'a.html'), '<script>window.x = 1;</script><script src="b.js"></script>');
    fs.writeFileSync(path.join(dir, 'b.html'), '<p>no scripts</p>');
    const frontend = readFrontend(dir);
    assert.match(policyFor(frontend, '/a.html'), /script-src 'self' 'sha256-[^']+'$/);
    assert.match(policyFor(frontend, '/b.html'), /script-src 'self'$/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
