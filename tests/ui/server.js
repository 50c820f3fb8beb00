'use strict';
// A static server on 127.0.0.1 for the browser tests. It serves the shipped
// front end at the root and the test pages under /test-pages/, and sends HTML
// with the Content-Security-Policy header the program sends: the configured
// policy with the SHA-256 hash of every front-end script (line endings made
// LF first) added to script-src after 'self'.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

const FRONTEND = path.resolve(__dirname, '../../frontend');
const TEST_PAGES = path.resolve(__dirname, 'pages');

const POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self'";

const CONTENT_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.mp3': 'audio/mpeg',
  '.png': 'image/png',
  '.json': 'application/json',
};

function scriptFiles(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...scriptFiles(full));
    else if (entry.name.endsWith('.js')) found.push(full);
  }
  return found.sort();
}

function scriptHash(file) {
  const text = fs.readFileSync(file).toString('latin1').replace(/\r\n?/g, '\n');
  const digest = crypto.createHash('sha256').update(Buffer.from(text, 'latin1')).digest('base64');
  return `'sha256-${digest}'`;
}

// Built per request so that a test run always matches the files on disk.
function contentSecurityPolicy() {
  const hashes = scriptFiles(FRONTEND).map(scriptHash);
  return POLICY.replace("script-src 'self'", ["script-src 'self'", ...hashes].join(' '));
}

// Maps a URL path to a file inside one of the served folders, or null.
function resolveFile(urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  let root = FRONTEND;
  let rest = decoded;
  if (decoded.startsWith('/test-pages/')) {
    root = TEST_PAGES;
    rest = decoded.slice('/test-pages'.length);
  }
  if (rest === '/') rest = '/index.html';
  const file = path.resolve(root, '.' + rest);
  if (!file.startsWith(root + path.sep)) return null;
  return file;
}

function handle(req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const urlPath = new URL(req.url, 'http://127.0.0.1').pathname;
  // Browsers ask for it on their own; the front end has none.
  if (urlPath === '/favicon.ico') {
    res.writeHead(204).end();
    return;
  }
  const file = resolveFile(urlPath);
  let body;
  try {
    if (!file || !fs.statSync(file).isFile()) throw new Error('not a file');
    body = fs.readFileSync(file);
  } catch {
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    return;
  }
  const ext = path.extname(file);
  const headers = {
    'Content-Type': CONTENT_TYPES[ext] || 'application/octet-stream',
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  };
  if (ext === '.html') headers['Content-Security-Policy'] = contentSecurityPolicy();
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : body);
}

// Starts the server on an ephemeral port; resolves with its origin and a close function.
function startServer() {
  return new Promise((resolve, reject) => {
    const server = http.createServer(handle);
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        origin: `http://127.0.0.1:${port}`,
        close: () => new Promise((done) => {
          server.closeAllConnections();
          server.close(() => done());
        }),
      });
    });
  });
}

module.exports = { startServer, handle, contentSecurityPolicy, scriptHash, POLICY };

if (require.main === module) {
  startServer().then(({ origin }) => console.log(`serving ${FRONTEND} at ${origin}`));
}
