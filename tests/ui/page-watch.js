'use strict';
// An init script for a settings page under test (Playwright's addInitScript):
// before any page script it counts, in window.__seen, the state:changed
// frames the page's stream brought, the state_get calls the page made and
// the answers to them it has read, so a test can wait until everything the
// page asked for or was sent has come.
function watchPage() {
  window.__seen = { frames: 0, stateGets: 0, answersRead: 0 };
  const Real = window.EventSource;
  window.EventSource = function EventSource(url, init) {
    const source = new Real(url, init);
    source.addEventListener('state:changed', () => { window.__seen.frames += 1; });
    return source;
  };
  for (const key of ['CONNECTING', 'OPEN', 'CLOSED']) window.EventSource[key] = Real[key];
  const realFetch = window.fetch.bind(window);
  window.fetch = async (target, init) => {
    const asked = target === '/_pexlor/invoke' && JSON.parse(init.body).command === 'state_get';
    if (asked) window.__seen.stateGets += 1;
    const response = await realFetch(target, init);
    if (asked) {
      const read = response.json.bind(response);
      response.json = () => read().finally(() => { window.__seen.answersRead += 1; });
    }
    return response;
  };
}

module.exports = { watchPage };
