'use strict';
// Every kind of JavaScript value in every argument position of
// addEventListener and of the controller's calls: each gets its documented
// error or behaviour, and the installed listener goes on working.
const { test, describe, before } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, turns, exitWhenDone, runNode } = require('./helpers');

const { addEventListener } = require(root);
const sim = require(path.join(root, 'sim'));
exitWhenDone();

// [label, value, how the controller's messages describe it]
const KINDS = [
  ['undefined', undefined, 'undefined'],
  ['null', null, 'null'],
  ['true', true, 'boolean true'],
  ['false', false, 'boolean false'],
  ['0', 0, 'number 0'],
  ['-0', -0, 'number 0'],
  ['7', 7, 'number 7'],
  ['1.5', 1.5, 'number 1.5'],
  ['-1', -1, 'number -1'],
  ['NaN', NaN, 'number NaN'],
  ['Infinity', Infinity, 'number Infinity'],
  ['2**32', 2 ** 32, 'number 4294967296'],
  ['2**53', 2 ** 53, 'number 9007199254740992'],
  ['bigint', 7n, 'bigint 7'],
  ['string', 'wlan', 'the string "wlan"'],
  ['empty string', '', 'the string ""'],
  ['numeric string', '7', 'the string "7"'],
  ['symbol', Symbol('wlan'), 'symbol'],
  ['object', {}, 'object'],
  ['array', [7], 'an array'],
  ['empty array', [], 'an array'],
  ['boxed number', Object(7), 'object'],
  ['Date', new Date(0), 'object'],
  ['Map', new Map(), 'object'],
  ['Uint8Array', new Uint8Array(1), 'object'],
  ['Promise', Promise.resolve(), 'object'],
  ['Proxy of an object', new Proxy({}, {}), 'object'],
  ['arrow function', () => {}, 'function'],
  ['function', function named() {}, 'function'],
  ['async function', async () => {}, 'function'],
  ['generator function', function* gen() {}, 'function'],
  ['bound function', function () {}.bind(null), 'function'],
  ['class', class Listener {}, 'function'],
  ['Proxy of a function', new Proxy(() => {}, {}), 'function'],
];
const isFunction = (value) => typeof value === 'function';

// The listener every row must leave working.
let installed;
function install() {
  installed = { calls: 0 };
  const entry = installed;
  addEventListener(null, () => { entry.calls++; });
}

async function assertListenerWorks() {
  await turns(2); // whatever the row itself queued
  const listener = installed;
  const before = listener.calls;
  const calls = sim.notify(8, 21);
  // Bounded in turns: on Windows each wake-up is a completion packet.
  for (let i = 0; i < 1000 && listener.calls - before < calls; i++) await turns();
  await turns();
  assert.equal(calls, sim.stats().registrations);
  assert.equal(listener.calls - before, calls, 'the installed listener stopped working');
}

before(() => {
  sim.reset();
  install();
});

describe('addEventListener', () => {
  for (const [label, value] of KINDS) {
    test(`first argument ${label}: not read, the listener is installed`, async () => {
      const previous = installed;
      const listener = { calls: 0 };
      assert.equal(addEventListener(value, () => { listener.calls++; }), undefined);
      installed = listener;
      await assertListenerWorks();
      const stale = previous.calls;
      sim.notify(8, 7);
      await turns();
      assert.equal(previous.calls, stale, 'the replaced listener still receives');
    });
  }

  for (const [label, value] of KINDS) {
    if (isFunction(value)) {
      test(`second argument ${label}: installed as the listener`, async () => {
        const opened = sim.stats().openHandles;
        assert.equal(addEventListener(null, value), undefined);
        assert.equal(sim.stats().openHandles, opened + 1);
        if (label === 'class') return install(); // called in a child below
        const calls = sim.notify(8, 7);
        await turns();
        assert.equal(calls, sim.stats().registrations);
        install(); // back to one that counts
        await assertListenerWorks();
      });
    } else {
      test(`second argument ${label}: throws "Callback must be a function" and changes nothing`, async () => {
        const opened = sim.stats().openHandles;
        assert.throws(() => addEventListener(null, value), { constructor: Error, message: 'Callback must be a function' });
        assert.equal(sim.stats().openHandles, opened);
        await assertListenerWorks();
      });
    }
  }

  test('no arguments, or the listener as the only argument: throws, the listener stays', async () => {
    assert.throws(() => addEventListener(), { message: 'Callback must be a function' });
    assert.throws(() => addEventListener(() => {}), { message: 'Callback must be a function' });
    await assertListenerWorks();
  });

  test('a class as listener is installed; each call throws its TypeError to uncaughtException', () => {
    const result = runNode(['-e', `
      const { addEventListener } = require(${JSON.stringify(root)});
      const sim = require(${JSON.stringify(path.join(root, 'sim'))});
      let seen = 0;
      process.on('uncaughtException', (err) => {
        if (err instanceof TypeError && ++seen === 2) { console.log('two TypeErrors'); process.exit(0); }
      });
      addEventListener(null, class Listener {});
      sim.notify(8, 7, 2);
    `]);
    assert.equal(result.status, 0, result.stderr);
    assert.equal(result.stdout.trim(), 'two TypeErrors');
  });
});

// [call, argument, what it must be, accepts(value), run(value), message(value, got) when not the usual]
const U32 = 'an integer from 0 to 4294967295';
const isU32 = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;
const isCount = (min) => (v) => Number.isSafeInteger(v) && v >= min;
const COUNT = 'an integer of at least 0';
const base = { threads: 1, perThread: 1 };
const POSITIONS = [
  ['setOpenResult', 'code', U32, isU32, (v) => { sim.setOpenResult(v); sim.setOpenResult(0); }],
  ['setRegisterResult', 'code', U32, isU32, (v) => { sim.setRegisterResult(v); sim.setRegisterResult(0); }],
  ['notify', 'source', U32, isU32, (v) => sim.notify(v, 7)],
  ['notify', 'code', U32, isU32, (v) => sim.notify(8, v)],
  ['notify', 'count', COUNT, (v) => v === undefined || isCount(0)(v), (v) => sim.notify(8, 7, v)],
  ['notifyNull', 'count', COUNT, (v) => v === undefined || isCount(0)(v), (v) => sim.notifyNull(v)],
  // An object passes as options and then lacks options.threads.
  ['burst', 'options', 'an object', () => false, (v) => sim.burst(v),
    (v, got) => (v !== null && typeof v === 'object' && !Array.isArray(v)
      ? 'options.threads must be an integer from 1 to 256, got undefined'
      : `options must be an object, got ${got}`)],
  ['burst', 'options.threads', 'an integer from 1 to 256', (v) => Number.isInteger(v) && v >= 1 && v <= 256,
    (v) => sim.burst({ ...base, threads: v })],
  ['burst', 'options.perThread', COUNT, isCount(0), (v) => sim.burst({ ...base, perThread: v })],
  ['burst', 'options.source', U32, (v) => v === undefined || isU32(v), (v) => sim.burst({ ...base, source: v })],
  ['burst', 'options.codes', 'a non-empty array of integers from 0 to 4294967295',
    (v) => v === undefined || (Array.isArray(v) && v.length > 0), (v) => sim.burst({ ...base, codes: v })],
  ['burst', 'options.codes[0]', U32, isU32, (v) => sim.burst({ ...base, codes: [v] })],
  ['burst', 'options.background', 'a boolean', (v) => v === undefined || typeof v === 'boolean',
    (v) => sim.burst({ ...base, background: v })],
];

describe('the controller of the simulated service', () => {
  for (const [call, name, must, accepts, run, messageFor] of POSITIONS) {
    test(`${call}: ${name} of every kind`, async () => {
      for (const [label, value, got] of KINDS) {
        // Accepted, but 2**32 calls are not worth making.
        if (accepts(value) && value === 2 ** 32 && name !== 'code' && name !== 'source') continue;
        const callbacks = sim.stats().callbacks;
        if (accepts(value)) {
          const result = run(value);
          // A background burst (one thread, one call per registration) runs on.
          if (value === true) {
            const expected = callbacks + sim.stats().registrations;
            while (sim.stats().callbacks < expected) await new Promise((resolve) => setTimeout(resolve, 1));
          }
          if (call.startsWith('notify')) assert.equal(typeof result, 'number', label);
          if (call === 'burst') {
            if (value === true) assert.equal(result, undefined, label);
            else assert.equal(typeof result.calls, 'number', label);
          }
        } else {
          assert.throws(() => run(value), (err) => {
            assert.equal(err.constructor, TypeError, label);
            const message = messageFor ? messageFor(value, got) : `${name} must be ${must}, got ${got}`;
            assert.equal(err.message, message, label);
            return true;
          }, label);
        }
        await assertListenerWorks();
      }
    });
  }

  test('stats and reset ignore their arguments', async () => {
    for (const [label, value] of KINDS) {
      assert.deepEqual(Object.keys(sim.stats(value)), ['openHandles', 'registrations', 'callbacks'], label);
    }
    for (const [label, value] of KINDS) {
      sim.reset(value);
      assert.deepEqual(sim.stats(), { openHandles: 0, registrations: 0, callbacks: 0 }, label);
      install(); // the service forgot the registration: install again
      await assertListenerWorks();
    }
  });
});
