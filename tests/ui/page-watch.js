'use strict';
// An init script for a settings page under test (Playwright's addInitScript):
// before any page script it counts, in window.__seen, the state:changed
// frames the page's stream brought, the state_get calls the page made and
// the answers to them it has read (or lost), the commands on their way, and
// the number of the newest frame of each run, so a test can wait until what
// the page asked for or was sent has come.
function watchPage() {
  window.__seen = { frames: 0, stateGets: 0, answersRead: 0, invoking: 0, newestFrame: {} };
  const Real = window.EventSource;
  window.EventSource = function EventSource(url, init) {
    const source = new Real(url, init);
    source.addEventListener('state:changed', (e) => {
      window.__seen.frames += 1;
      const number = /"snapshotNumber":(\d+)/.exec(e.data);
      const run = /"snapshotRun":"([^"]*)"/.exec(e.data);
      if (number) window.__seen.newestFrame[run ? run[1] : ''] = Number(number[1]);
    });
    return source;
  };
  for (const key of ['CONNECTING', 'OPEN', 'CLOSED']) window.EventSource[key] = Real[key];
  const realFetch = window.fetch.bind(window);
  window.fetch = async (target, init) => {
    const invoking = target === '/_pexlor/invoke';
    if (!invoking) return realFetch(target, init);
    const asked = JSON.parse(init.body).command === 'state_get';
    if (asked) window.__seen.stateGets += 1;
    // On its way until its answer is read: what the page does with an
    // answer follows in the same turn.
    window.__seen.invoking += 1;
    // A state_get that failed counts as read: nothing more comes of it.
    const done = (read = asked) => {
      window.__seen.invoking -= 1;
      if (read) window.__seen.answersRead += 1;
    };
    let response;
    try {
      response = await realFetch(target, init);
    } catch (error) {
      done();
      throw error;
    }
    if (!response.ok) {
      done();
      return response;
    }
    const read = response.json.bind(response);
    response.json = () => read().finally(() => done());
    return response;
  };
}

module.exports = { watchPage };
