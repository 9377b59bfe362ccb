'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { buildDir, turns, turnsUntil, exitWhenDone, runFixture, lastJson } = require('./helpers');

const probe = require(path.join(buildDir, 'test', 'dispatch_probe.node'));
exitWhenDone();

const EMPTY = Symbol('empty receiver');
function create(receiver, fn) {
  return receiver === EMPTY ? probe.create(undefined, fn, true) : probe.create(receiver, fn, false);
}

describe('construction', () => {
  const fn = () => {};
  const cases = [
    // [what, receiver, function, message or null when accepted]
    ['number receiver', 1, fn, 'Callback receiver must be an object or function'],
    ['string receiver', 'x', fn, 'Callback receiver must be an object or function'],
    ['boolean receiver', true, fn, 'Callback receiver must be an object or function'],
    ['null receiver', null, fn, 'Callback receiver must be an object or function'],
    ['undefined receiver', undefined, fn, 'Callback receiver must be an object or function'],
    ['both wrong: the receiver is reported', 7, 'not a function', 'Callback receiver must be an object or function'],
    ['empty function value', EMPTY, 'empty', 'Callback must be a function'],
    ['undefined function', EMPTY, undefined, 'Callback must be a function'],
    ['number function', {}, 42, 'Callback must be a function'],
    ['object function', {}, {}, 'Callback must be a function'],
    ['object receiver', {}, fn, null],
    ['function receiver', () => {}, fn, null],
    ['empty receiver', EMPTY, fn, null],
  ];
  for (const [what, receiver, function_, message] of cases) {
    test(what, () => {
      if (message === null) {
        const id = create(receiver, function_);
        assert.equal(typeof id, 'number');
        probe.release(id);
        return;
      }
      assert.throws(() => create(receiver, function_), (err) => {
        assert.equal(err.constructor, Error);
        assert.equal(err.message, message);
        assert.equal(err.code, undefined);
        return true;
      });
    });
  }
});

test('`this` is the given receiver, or one empty object per dispatcher', async () => {
  const seen = [];
  const record = function () { seen.push(this); };
  const given = { tag: 'given' };
  const a = create(EMPTY, record);
  const b = create(EMPTY, record);
  const c = create(given, record);
  for (const id of [a, a, b, c]) probe.queue(id, 'none', 0, false);
  await turns();
  assert.equal(seen.length, 4);
  const [a1, a2, b1, c1] = seen;
  assert.equal(a1, a2);
  assert.notEqual(a1, b1);
  for (const own of [a1, b1]) {
    assert.equal(Object.getPrototypeOf(own), Object.prototype);
    assert.deepEqual(Reflect.ownKeys(own), []);
    assert.notEqual(own, globalThis);
  }
  assert.equal(c1, given);
  for (const id of [a, b, c]) probe.release(id);
});

test('arguments are exactly what the producer left', async () => {
  const seen = [];
  const id = create(EMPTY, (...args) => seen.push(args));
  probe.queue(id, 'none', 0, false);
  probe.queue(id, 'empty', 0, false);
  probe.queue(id, 'two', 5, false);
  await turns();
  assert.deepEqual(seen, [[], [], [5, 'second']]);
  probe.release(id);
});

test('calls from many native threads all arrive, each thread\'s in its order, over several turns', async () => {
  const threads = 8;
  const perThread = 5000;
  const next = new Array(threads).fill(0);
  let total = 0;
  const id = create(EMPTY, (thread, seq) => {
    assert.equal(seq, next[thread], `thread ${thread} out of order`);
    next[thread]++;
    total++;
  });
  probe.queueFromThreads(id, threads, perThread);
  let atFirstTurn = null;
  setImmediate(() => { atFirstTurn = total; });
  await turnsUntil(() => total === threads * perThread);
  assert.ok(atFirstTurn > 0 && atFirstTurn < threads * perThread,
    `timers and I/O get a turn in the middle of a long queue (${atFirstTurn} delivered before it)`);
  assert.equal(total, threads * perThread);
  assert.deepEqual(next, new Array(threads).fill(perThread));
  probe.release(id);
});

test('a call queued from inside a delivery is delivered by the same drain, after the batch', async () => {
  const order = [];
  const id = create(EMPTY, (seq) => {
    order.push(seq);
    if (seq === 0) probe.queue(id, 'two', 2, false);
  });
  probe.queue(id, 'two', 0, false);
  probe.queue(id, 'two', 1, false);
  setImmediate(() => order.push('next turn'));
  assert.deepEqual(order, [], 'a call from the loop thread is queued, never made at once');
  await turns(2);
  assert.deepEqual(order, [0, 1, 2, 'next turn']);
  probe.release(id);
});

test('completion handlers get the return value, or the thrown value with nothing left pending', async () => {
  const outcomes = [];
  probe.setRecorder((seq, resultEmpty, result, errorEmpty, error, pending) =>
    outcomes.push({ seq, resultEmpty, result, errorEmpty, error, pending }));
  const thrown = new Error('thrown on purpose');
  const id = create(EMPTY, (seq) => {
    if (seq === 1) throw thrown;
    if (seq === 2) throw 42; // eslint-disable-line no-throw-literal
    return { returned: seq };
  });
  for (let seq = 0; seq < 4; seq++) probe.queue(id, 'two', seq, true);
  await turns();
  assert.deepEqual(outcomes, [
    { seq: 0, resultEmpty: false, result: { returned: 0 }, errorEmpty: true, error: undefined, pending: false },
    { seq: 1, resultEmpty: true, result: undefined, errorEmpty: false, error: thrown, pending: false },
    { seq: 2, resultEmpty: true, result: undefined, errorEmpty: false, error: 42, pending: false },
    { seq: 3, resultEmpty: false, result: { returned: 3 }, errorEmpty: true, error: undefined, pending: false },
  ]);
  assert.equal(outcomes[1].error, thrown);
  probe.release(id);
});

test('a moved-from handle refuses calls; the moved-to one keeps the core', async () => {
  const seen = [];
  const id = create(EMPTY, (seq) => seen.push(seq));
  const { callError, target } = probe.move(id);
  assert.equal(callError, 'Callback called after move');
  probe.release(id); // destroying the moved-from handle changes nothing
  probe.queue(target, 'two', 9, false);
  await turns();
  assert.deepEqual(seen, [9]);
  probe.release(target);
});

describe('in a child process', () => {
  for (const [shape, message] of [
    ['raise', 'producer failed on purpose'],
    ['raise-std', 'standard failure on purpose'],
    ['raise-other', 'ERROR: Unknown exception during async callback'],
  ]) {
    test(`a producer that raises (${shape}) ends the process with a fatal error`, () => {
      const result = runFixture('dispatch-child.js', [shape]);
      // Windows has no signals: Node's abort exits with status 134 there.
      if (process.platform === 'win32') assert.equal(result.status, 134);
      else assert.equal(result.signal, 'SIGABRT');
      assert.match(result.stderr, new RegExp(`FATAL ERROR:.*${message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
    });
  }

  for (const how of ['loop-thread', 'native-thread', 'in-delivery']) {
    test(`releasing the last owner (${how}) delivers what is queued, then closes and lets go`, () => {
      const result = runFixture('dispatch-child.js', [`release:${how}`], { nodeArgs: ['--expose-gc'] });
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(lastJson(result), { calls: [0, 1, 2, 3, 4], collected: ['function', 'receiver'] });
    });
  }

  const inWindow = { exitCode: 1, opened: true, parked: false, liveCores: 0 };
  for (const [by, how, expected] of [
    ['on a native thread, inside the window', 'thread', inWindow],
    ['on the main thread, inside the window', 'main', inWindow],
    // The core outlives the worker with the handle, and goes with it.
    ['on the main thread, after the worker has gone', 'after',
      { exitCode: 1, liveCoresWithTheWorkerGone: 1, opened: false, parked: false, liveCores: 0 }],
  ]) {
    test(`a worker's dispatcher torn down, its last owner dropped ${by}: freed once, by the last one`, () => {
      const result = runFixture('dispatch-child.js', [`window:${how}`]);
      assert.equal(result.signal, null, result.stderr);
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(lastJson(result), expected);
    });
  }

  test('a listener that throws reaches uncaughtException with the thrown value; the batch goes on', () => {
    const result = runFixture('dispatch-child.js', ['throw-handled']);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(lastJson(result), ['call:0', 'call:1', 'handler:same-error', 'call:2', 'call:3']);
  });

  describe('whatever a listener throws reaches uncaughtException as itself, and the batch goes on', () => {
    const kinds = ['error', 'revoked proxy', 'proxy whose traps throw', 'null', 'undefined', 'number', 'NaN', 'string',
      'boolean', 'bigint', 'symbol', 'plain object', 'function'];
    for (const kind of kinds) {
      test(kind, () => {
        const handled = runFixture('dispatch-child.js', [`thrown:${kind}:handled`]);
        assert.equal(handled.signal, null, handled.stderr);
        assert.equal(handled.status, 0, handled.stderr);
        assert.deepEqual(lastJson(handled), {
          seen: ['call:0', 'handler:same', 'call:1', 'call:2', 'handler:same', 'call:3'],
          traps: [],
          later: 'ok',
        });
        // Without a handler, Node's default: the process ends with status 1
        // after the first throw, never with an abort.
        const unhandled = runFixture('dispatch-child.js', [`thrown:${kind}:unhandled`]);
        assert.equal(unhandled.signal, null, unhandled.stderr);
        assert.equal(unhandled.status, 1, unhandled.stderr);
        assert.deepEqual(lastJson(unhandled).seen, ['call:0']);
      });
    }
  });

  test('a listener that throws with no handler: Node prints it and exits with status 1', () => {
    const result = runFixture('dispatch-child.js', ['throw-unhandled']);
    assert.equal(result.signal, null);
    assert.equal(result.status, 1);
    assert.match(result.stderr, /Error: listener failed on purpose\r?\n\s+at /);
  });
});
