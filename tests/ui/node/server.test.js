'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { startServer, scriptHash } = require('../server.js');

let server;
before(async () => { server = await startServer(); });
after(async () => { await server.close(); });

// Raw request, so that paths reach the server as written (no URL clean-up).
function get(rawPath) {
  return new Promise((resolve, reject) => {
    const req = http.request(server.origin + '/', { path: rawPath }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const sha256 = (text) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;

test('HTML carries the page policy with a hash of every front-end script', async () => {
  const res = await get('/test-pages/components.html');
  assert.equal(res.status, 200);
  assert.equal(res.headers['content-type'], 'text/html');
  const directives = res.headers['content-security-policy'].split('; ');
  assert.deepEqual(directives.slice(0, 3), ["default-src 'self'", "style-src 'self' 'unsafe-inline'", "img-src 'self' data: blob:"]);
  const script = directives[3].split(' ');
  assert.deepEqual(script.slice(0, 2), ['script-src', "'self'"]);
  const raster = fs.readFileSync(path.resolve(__dirname, '../../../frontend/shared/raster.js'));
  assert.ok(script.includes(sha256(raster)), 'the raster script is hashed');
  assert.ok(script.slice(2).every((h) => /^'sha256-[A-Za-z0-9+/]{43}='$/.test(h)), script.join(' '));

  const js = await get('/shared/raster.js');
  assert.equal(js.headers['content-type'], 'text/javascript');
  assert.equal(js.headers['content-security-policy'], undefined);
  assert.deepEqual(js.body, raster);
});

test('a script with CR LF endings is hashed in its LF form', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pexlor-hash-'));
  try {
    const file = path.join(dir, 'crlf.js');
    fs.writeFileSync(file, 'a();\r\nb();\rc();\n');
    assert.equal(scriptHash(file), sha256('a();\nb();\nc();\n'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('only files inside the served folders are answered', async () => {
  const table = [
    ['/components.js', 200],
    ['/test-pages/blank.html', 200],
    ['/missing.js', 404],
    ['/shared', 404],
    ['/%2e%2e/tests/ui/server.js', 404],
    ['/test-pages/%2e%2e/server.js', 404],
    ['/test-pages/..%2f..%2fharness.js', 404],
    ['/%E0%A4%A', 404],
    ['/favicon.ico', 204],
  ];
  for (const [rawPath, status] of table) {
    assert.equal((await get(rawPath)).status, status, rawPath);
  }
});
