// The page API of the settings window, served by the program's own host
// before any page script: window.__PEXLOR_HOST__ with
//   invoke(command, args)  a promise of the command's answer; it rejects with
//                          the command's reject value, with a text when the
//                          program cannot be reached, or with { notRunning: true }
//                          when its event stream has closed as well (the
//                          program has ended)
//   listen(event, handler) a promise of an unsubscribe function, settled once
//                          the event stream is connected; the handler gets
//                          { event, payload }. The first listen for an event
//                          also gets what arrived of it before.
//   watchStream(handler)   calls handler(open) at once and whenever the event
//                          stream connects (true) or drops (false); gives an
//                          unsubscribe function. The stream is reconnected
//                          while the page stays, a refused one a second later.
// The event stream is also how the program knows that the window is open.
(function () {
  'use strict';

  // The host writes these in as it serves the script, the events from the
  // program's own list (desktop/common/page_events.hpp).
  const TITLE = "__PEXLOR_WINDOW_TITLE__";
  const CLOSE_WINDOW = "__PEXLOR_CLOSE_WINDOW_EVENT__";
  const EXTERNAL_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

  // Every event the program sends. The browser drops an event of a type that
  // nothing listens to yet, so each is listened to from the start and held
  // (the latest few) until the page's first listen for it: a state sent while
  // the page's scripts load is not lost.
  const PROGRAM_EVENTS = __PEXLOR_PROGRAM_EVENTS__;
  const HELD_AT_MOST = 32;

  // This page's name on its stream and on its commands: a whole state a
  // command hands the page tells its stream which profiles need not be sent again.
  const PAGE = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');

  const handlers = new Map();
  const held = new Map();
  // The browser reconnects a stream that broke, but gives up on one refused:
  // a program started again under this page refuses it until the new
  // program's window has handed the browser its cookie. A stream given up
  // on is opened anew, as long as the page stays, but only once the address
  // answers, asked without the cookie, as this program's host: cookies go to
  // every port of the address, and another process may hold this one now.
  const REOPEN_MS = 1000;
  const HOST_MARK = 'X-Pexlor-Host';
  function reopenWhenOurs(stream) {
    setTimeout(() => {
      if (source !== stream) return;
      fetch(`/_pexlor/events?page=${PAGE}`, { credentials: 'omit', cache: 'no-store' }).then((answer) => {
        if (answer.body) answer.body.cancel().catch(() => {});
        if (source !== stream) return;
        if (answer.headers.get(HOST_MARK) === 'pexlor') openStream();
        else reopenWhenOurs(stream);
      }, () => reopenWhenOurs(stream));
    }, REOPEN_MS);
  }
  let source = null;
  let connectedNow;
  const connected = new Promise((resolve) => { connectedNow = resolve; });
  let streamOpen = false;
  const streamWatchers = new Set();
  function streamIs(open) {
    if (open === streamOpen) return;
    streamOpen = open;
    for (const watcher of Array.from(streamWatchers)) watcher(open);
  }
  // Every stream of the page's listens to the events listened to so far.
  const streamEvents = [];
  function onStreamEvent(event, listener) {
    streamEvents.push([event, listener]);
    if (source) source.addEventListener(event, listener);
  }
  function openStream() {
    const stream = new EventSource(`/_pexlor/events?page=${PAGE}`);
    source = stream;
    stream.addEventListener('open', () => {
      connectedNow();
      streamIs(true);
    });
    stream.addEventListener('error', () => {
      streamIs(stream.readyState === EventSource.OPEN);
      if (stream.readyState === EventSource.CLOSED && source === stream) reopenWhenOurs(stream);
    });
    for (const [event, listener] of streamEvents) stream.addEventListener(event, listener);
  }

  function watchStream(handler) {
    if (typeof handler !== 'function') throw new TypeError('watchStream needs a handler function');
    const entry = (open) => handler(open);
    streamWatchers.add(entry);
    handler(streamOpen);
    return () => { streamWatchers.delete(entry); };
  }

  function deliver(event, data) {
    let payload;
    try {
      payload = JSON.parse(data);
    } catch {
      return;
    }
    for (const handler of Array.from(handlers.get(event) || [])) handler({ event, payload });
  }

  function receive(event, data) {
    if (handlers.has(event)) return deliver(event, data);
    const waiting = held.get(event) || [];
    waiting.push(data);
    if (waiting.length > HELD_AT_MOST) waiting.shift();
    held.set(event, waiting);
  }
  for (const event of PROGRAM_EVENTS) onStreamEvent(event, (message) => receive(event, message.data));

  onStreamEvent(CLOSE_WINDOW, () => {
    const closing = source;
    source = null;
    closing.close();
    window.close();
  });
  openStream();

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    if (!handlers.has(event)) {
      handlers.set(event, new Set());
      if (!PROGRAM_EVENTS.includes(event)) onStreamEvent(String(event), (message) => deliver(event, message.data));
      // After this listen returns, and before any later event: those go to the handlers at once.
      const waiting = held.get(event) || [];
      held.delete(event);
      if (waiting.length > 0) queueMicrotask(() => { for (const data of waiting) deliver(event, data); });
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
    return post('/_pexlor/invoke', { command, args: args === undefined ? {} : args, page: PAGE }).then(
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
