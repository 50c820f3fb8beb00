'use strict';
// The shared 50 ms throttle on a fake clock: first value at once, at most one
// run per window, the final value always, and no key lost in a window.
const test = require('node:test');
const assert = require('node:assert/strict');
const App = require('../../../frontend/app.js');

function fakeClock(start) {
  let now = start;
  let nextId = 1;
  const timers = new Map();
  return {
    now: () => now,
    setTimeout(fn, ms) {
      const id = nextId++;
      timers.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout(id) { timers.delete(id); },
    pending: () => timers.size,
    // Moves time on without running timers: a busy page runs them late.
    stall(ms) { now += ms; },
    // Moves time on, running each timer at its own moment.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
  };
}

function liveSender(start = 1000) {
  const clock = fakeClock(start);
  const sent = [];
  const send = App.createThrottle((partial) => sent.push({ at: clock.now(), partial }), 50,
    { clock, merge: App.mergeArguments });
  return { clock, sent, send };
}

test('a drag sends its first value at once, one per window, and its final value', () => {
  const { clock, sent, send } = liveSender();
  send({ thickness: 1 });
  for (const value of [2, 3, 4]) {
    clock.advance(10);
    send({ thickness: value });
  }
  assert.deepEqual(sent, [{ at: 1000, partial: { thickness: 1 } }]);
  clock.advance(19);
  assert.equal(sent.length, 1, 'nothing before the window ends');
  clock.advance(1);
  assert.deepEqual(sent[1], { at: 1050, partial: { thickness: 4 } }, 'the trailing run carries the last value');

  clock.advance(200);
  send({ thickness: 5 });
  assert.deepEqual(sent[2], { at: 1250, partial: { thickness: 5 } }, 'after a quiet window a call runs at once');
  assert.equal(clock.pending(), 0);
  assert.equal(sent.length, 3);
});

test('keys of different controls in one window all arrive', () => {
  const { clock, sent, send } = liveSender();
  send({ opacity: 0.3 });
  clock.advance(5);
  send({ opacity: 0.4 });
  clock.advance(5);
  send({ gap: 3 });
  clock.advance(5);
  send({ status: { opacity: 80 } });
  clock.advance(5);
  send({ status: { textSize: 14 } });
  clock.advance(50);
  assert.deepEqual(sent.map((s) => s.partial), [
    { opacity: 0.3 },
    { opacity: 0.4, gap: 3, status: { opacity: 80, textSize: 14 } },
  ]);
});

test('a call after the window that beats a late trailing run keeps the waiting keys', () => {
  const { clock, sent, send } = liveSender();
  send({ scale: 100 });
  clock.advance(10);
  send({ gap: 2 });
  clock.stall(60);
  send({ scale: 110 });
  clock.advance(100);
  assert.deepEqual(sent.map((s) => s.partial), [{ scale: 100 }, { gap: 2, scale: 110 }]);
  assert.equal(clock.pending(), 0, 'the trailing run was cancelled');
});

test('merging replaces every key but the two sections, which merge one level', () => {
  const cases = [
    // waiting, next, merged
    [{ a: 1 }, { b: 2 }, { a: 1, b: 2 }],
    [{ a: 1 }, { a: 3 }, { a: 3 }],
    [{ cursor: { size: 1, preset: 'x' } }, { cursor: { size: 2 } }, { cursor: { size: 2, preset: 'x' } }],
    [{ magnifier: { zoom: 2, shape: 'round' } }, { magnifier: { zoom: 3 } }, { magnifier: { zoom: 3 } }],
    [{ status: { opacity: 1 } }, { status: null }, { status: null }],
    [{ colorMask: '#ffffff' }, { colorMask: null }, { colorMask: null }],
  ];
  for (const [waiting, next, merged] of cases) {
    assert.deepEqual(App.mergePartials(waiting, next), merged, JSON.stringify([waiting, next]));
  }
});

// The ordered writes over a program of the test's own, whose answers the test
// gives: one write in flight, what comes meanwhile merged behind it.
function orderedProgram() {
  const sent = [];
  const writes = App.createOrderedWrites((value) => new Promise((resolve, reject) => {
    sent.push({ value, resolve, reject });
  }), App.mergePartials);
  return { sent, writes };
}
const settle = () => new Promise((resolve) => setImmediate(resolve));

test('a write waits for the one before, and those meanwhile go as one, the last value of each key kept', async () => {
  const { sent, writes } = orderedProgram();
  const answers = [];
  for (const partial of [{ gap: 3 }, { gap: 4 }, { scale: 2 }, { gap: 5 }]) {
    writes.write(partial).then((answer) => answers.push([partial, answer]));
  }
  await settle();
  assert.deepEqual(sent.map((s) => s.value), [{ gap: 3 }], 'one in flight');
  sent[0].resolve('first');
  await settle();
  assert.deepEqual(sent.map((s) => s.value), [{ gap: 3 }, { gap: 5, scale: 2 }]);
  sent[1].resolve('second');
  await settle();
  assert.deepEqual(answers, [[{ gap: 3 }, 'first'], [{ gap: 4 }, 'second'], [{ scale: 2 }, 'second'], [{ gap: 5 }, 'second']]);
  writes.write({ gap: 6 });
  await settle();
  assert.deepEqual(sent[2].value, { gap: 6 }, 'after a quiet moment a write goes at once');
});

test('a refused write reaches its callers latest first, and the next goes after it', async () => {
  const { sent, writes } = orderedProgram();
  const order = [];
  writes.write({ gap: 1 }).catch(() => order.push('first'));
  await settle();
  for (const name of ['second', 'third']) writes.write({ gap: name }).catch((error) => order.push(`${name}: ${error}`));
  sent[0].reject('refused');
  await settle();
  assert.equal(sent.length, 2, 'the waiting write goes once the refusal is read');
  sent[1].reject('gone');
  await settle();
  assert.deepEqual(order, ['first', 'third: gone', 'second: gone']);
});
