'use strict';
// Shared set-up of the browser tests: Debian's Chromium through
// playwright-core, the static server, the mock page API, and the rule that a
// page error, a console error or a content-security-policy violation fails
// the test.
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { startServer } = require('./server.js');
const { installMockHost } = require('./mock-host.js');

const CHROMIUM = process.env.PEXLOR_CHROMIUM || '/usr/bin/chromium';
const DEFAULT_STATE = path.join(__dirname, 'fixtures', 'state.json');

// Playwright gives every launch a new, empty user-data folder of its own.
// `headless: false` opens real windows on $DISPLAY (the end-to-end run's Xvfb).
async function launchBrowser({ headless = true, args = [] } = {}) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless,
    args: [
      ...args,
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

function loadState(file = DEFAULT_STATE) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// A browser and a server for one test file; `open` gives a fresh context per page.
async function startSession() {
  const [browser, server] = await Promise.all([launchBrowser(), startServer()]);

  async function open(pagePath, { state = loadState(), answers = {}, rejections = {}, viewport = { width: 1280, height: 800 }, clock = false } = {}) {
    const context = await browser.newContext({ viewport });
    const problems = [];
    await context.exposeBinding('__pexlorReportViolation', (_source, text) => problems.push(`CSP violation: ${text}`));
    await context.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (e) => {
        window.__pexlorReportViolation(`${e.violatedDirective} blocked ${e.blockedURI || '(inline)'}` +
          (e.sourceFile ? ` at ${e.sourceFile}:${e.lineNumber}` : ''));
      });
    });
    await context.addInitScript(installMockHost, { state, answers, rejections });
    // A fake clock runs on its own until a test pauses it.
    if (clock) await context.clock.install();
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
    });

    const mock = {
      calls: () => page.evaluate(() => window.__pexlorMock.calls),
      emit: (event, payload) => page.evaluate(([e, p]) => window.__pexlorMock.emit(e, p), [event, payload]),
      answer: (command, value) => page.evaluate(([c, v]) => window.__pexlorMock.answer(c, v), [command, value]),
      reject: (command, error) => page.evaluate(([c, v]) => window.__pexlorMock.reject(c, v), [command, error]),
      endProgram: () => page.evaluate(() => window.__pexlorMock.endProgram()),
      dropStream: () => page.evaluate(() => window.__pexlorMock.dropStream()),
      restoreStream: () => page.evaluate(() => window.__pexlorMock.restoreStream()),
    };

    await page.goto(server.origin + pagePath);
    return {
      page,
      mock,
      problems,
      // Lets late errors (after the last step) surface before judging.
      async assertClean() {
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
        if (problems.length > 0) throw new Error(`the page reported problems:\n  ${problems.join('\n  ')}`);
      },
      close: () => context.close(),
    };
  }

  // Opens a page, runs the body and fails on any problem the page reported.
  async function withPage(pagePath, options, body) {
    if (typeof options === 'function') [options, body] = [{}, options];
    const session = await open(pagePath, options);
    try {
      await body(session);
      await session.assertClean();
    } finally {
      await session.close();
    }
  }

  return {
    origin: server.origin,
    open,
    withPage,
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}

// desktop/host/page-api.js as the program's host serves it, its placeholders
// filled from the page's copy of the program's event list.
function servedPageApi(title = 'Pexlor') {
  const root = path.resolve(__dirname, '..', '..');
  const PageEvents = require(path.join(root, 'frontend', 'shared', 'page-events.js'));
  return fs.readFileSync(path.join(root, 'desktop', 'host', 'page-api.js'), 'utf8')
    .replace('__PEXLOR_PROGRAM_EVENTS__', () => JSON.stringify(Object.values(PageEvents.program)))
    .replace('"__PEXLOR_CLOSE_WINDOW_EVENT__"', () => JSON.stringify(PageEvents.closeWindow))
    .replace('"__PEXLOR_WINDOW_TITLE__"', () => JSON.stringify(title));
}

module.exports = { startSession, launchBrowser, loadState, servedPageApi };
