// The page API of the settings window, served by the program's own host
// before any page script: window.__PEXLOR_HOST__ with
//   invoke(command, args)  a promise of the command's answer; it rejects with
//                          the command's reject value, with a text when the
//                          program cannot be reached, or with { notRunning: true }
//                          when its event stream has closed as well (the
//                          program has ended)
//   listen(event, handler) a promise of an unsubscribe function, settled once
//                          the event stream is connected; the handler gets
//                          { event, payload }
//   watchStream(handler)   calls handler(open) at once and whenever the event
//                          stream connects (true) or drops (false); gives an
//                          unsubscribe function. The browser reconnects a
//                          dropped stream by itself while the program answers.
// The event stream is also how the program knows that the window is open.
(function () {
  'use strict';

  const TITLE = "__PEXLOR_WINDOW_TITLE__";
  const CLOSE_WINDOW = 'pexlor:close-window';
  const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

  const handlers = new Map();
  const source = new EventSource('/_pexlor/events');
  const connected = new Promise((resolve) => source.addEventListener('open', () => resolve(), { once: true }));
  let streamOpen = false;
  const streamWatchers = new Set();
  function streamIs(open) {
    if (open === streamOpen) return;
    streamOpen = open;
    for (const watcher of Array.from(streamWatchers)) watcher(open);
  }
  source.addEventListener('open', () => streamIs(true));
  source.addEventListener('error', () => streamIs(source.readyState === EventSource.OPEN));

  function watchStream(handler) {
    if (typeof handler !== 'function') throw new TypeError('watchStream needs a handler function');
    const entry = (open) => handler(open);
    streamWatchers.add(entry);
    handler(streamOpen);
    return () => { streamWatchers.delete(entry); };
  }

  function deliver(event, message) {
    let payload;
    try {
      payload = JSON.parse(message.data);
    } catch {
      return;
    }
    for (const handler of Array.from(handlers.get(event) || [])) handler({ event, payload });
  }

  source.addEventListener(CLOSE_WINDOW, () => {
    source.close();
    window.close();
  });

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    if (!handlers.has(event)) {
      handlers.set(event, new Set());
      source.addEventListener(String(event), (message) => deliver(event, message));
    }
    const entry = (e) => handler(e);
    handlers.get(event).add(entry);
    return connected.then(() => () => { handlers.get(event).delete(entry); });
  }

  function post(path, body) {
    return fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'same-origin',
      cache: 'no-store',
    });
  }

  function invoke(command, args) {
    return post('/_pexlor/invoke', { command, args: args === undefined ? {} : args }).then(
      async (response) => {
        if (!response.ok) throw `the program refused the request (${response.status})`;
        const answer = await response.json();
        if (Object.prototype.hasOwnProperty.call(answer, 'reject')) throw answer.reject;
        return answer.resolve;
      },
      () => { throw streamOpen ? 'the program cannot be reached' : { notRunning: true }; });
  }

  // Links meant for a new window go to the system's handler; the page stays.
  function handOver(event) {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const newWindow = link.target === '_blank' || event.ctrlKey || event.shiftKey || event.metaKey || event.button === 1;
    if (!newWindow) return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    event.preventDefault();
    if (EXTERNAL_SCHEMES.includes(url.protocol)) post('/_pexlor/open', { url: url.href }).catch(() => {});
  }
  document.addEventListener('click', handOver, true);
  document.addEventListener('auxclick', handOver, true);

  document.title = TITLE;
  document.addEventListener('DOMContentLoaded', () => { document.title = TITLE; });

  Object.defineProperty(window, '__PEXLOR_HOST__', {
    value: Object.freeze({ invoke, listen, watchStream }),
    enumerable: false,
  });
})();
