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

// [label, value, how Node's argument errors describe it ("Received ..."),
// and how its range errors show a number]
const KINDS = [
  ['undefined', undefined, 'Received undefined'],
  ['null', null, 'Received null'],
  ['true', true, 'Received type boolean (true)'],
  ['false', false, 'Received type boolean (false)'],
  ['0', 0, 'Received type number (0)', '0'],
  ['-0', -0, 'Received type number (-0)', '0'],
  ['7', 7, 'Received type number (7)', '7'],
  ['1.5', 1.5, 'Received type number (1.5)', '1.5'],
  ['-1', -1, 'Received type number (-1)', '-1'],
  ['NaN', NaN, 'Received type number (NaN)', 'NaN'],
  ['Infinity', Infinity, 'Received type number (Infinity)', 'Infinity'],
  ['2**32', 2 ** 32, 'Received type number (4294967296)', '4294967296'],
  ['2**53', 2 ** 53, 'Received type number (9007199254740992)', '9_007_199_254_740_992'],
  ['bigint', 7n, 'Received type bigint (7n)'],
  ['string', 'wlan', "Received type string ('wlan')"],
  ['empty string', '', "Received type string ('')"],
  ['numeric string', '7', "Received type string ('7')"],
  ['symbol', Symbol('wlan'), 'Received type symbol (Symbol(wlan))'],
  ['object', {}, 'Received an instance of Object'],
  ['array', [7], 'Received an instance of Array'],
  ['empty array', [], 'Received an instance of Array'],
  ['boxed number', Object(7), 'Received an instance of Number'],
  ['Date', new Date(0), 'Received an instance of Date'],
  ['Map', new Map(), 'Received an instance of Map'],
  ['Uint8Array', new Uint8Array(1), 'Received an instance of Uint8Array'],
  ['Promise', Promise.resolve(), 'Received an instance of Promise'],
  ['Proxy of an object', new Proxy({}, {}), 'Received an instance of Object'],
  ['arrow function', () => {}, 'Received function '],
  ['function', function named() {}, 'Received function named'],
  ['async function', async () => {}, 'Received function '],
  ['generator function', function* gen() {}, 'Received function gen'],
  ['bound function', function () {}.bind(null), 'Received function bound '],
  ['class', class Listener {}, 'Received function Listener'],
  ['Proxy of a function', new Proxy(() => {}, {}), 'Received function '],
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

// Node's errors for a number argument: of the wrong type, not an integer,
// or out of its range.
const property = (name) => (name.includes('.') ? 'property' : 'argument');
const typeError = (name, must, got) => ({ constructor: TypeError, code: 'ERR_INVALID_ARG_TYPE',
  message: `The "${name}" ${property(name)} must be ${must}. ${got}` });
const rangeError = (name, range, shown) => ({ constructor: RangeError, code: 'ERR_OUT_OF_RANGE',
  message: `The value of "${name}" is out of range. It must be ${range}. Received ${shown}` });
const integer = (range) => (name, value, got, shown) => {
  if (typeof value !== 'number') return typeError(name, 'of type number', got);
  if (!Number.isInteger(value)) return rangeError(name, 'an integer', shown);
  return rangeError(name, range, shown);
};
const U32 = integer('>= 0 && <= 4294967295');
const COUNT = integer('>= 0');
const isU32 = (v) => Number.isInteger(v) && v >= 0 && v <= 0xffffffff;
const isCount = (min) => (v) => Number.isSafeInteger(v) && v >= min;
const base = { threads: 1, perThread: 1 };
// [call, argument, accepts(value), run(value), its error(name, value, got, shown)]
const POSITIONS = [
  ['setOpenResult', 'code', isU32, (v) => { sim.setOpenResult(v); sim.setOpenResult(0); }, U32],
  ['setRegisterResult', 'code', isU32, (v) => { sim.setRegisterResult(v); sim.setRegisterResult(0); }, U32],
  ['notify', 'source', isU32, (v) => sim.notify(v, 7), U32],
  ['notify', 'code', isU32, (v) => sim.notify(8, v), U32],
  ['notify', 'count', (v) => v === undefined || isCount(0)(v), (v) => sim.notify(8, 7, v), COUNT],
  ['notifyNull', 'count', (v) => v === undefined || isCount(0)(v), (v) => sim.notifyNull(v), COUNT],
  // An object passes as options and then lacks options.threads.
  ['burst', 'options', () => false, (v) => sim.burst(v),
    (name, v, got) => (v !== null && typeof v === 'object' && !Array.isArray(v)
      ? typeError('options.threads', 'of type number', 'Received undefined')
      : typeError(name, 'of type object', got))],
  ['burst', 'options.threads', (v) => Number.isInteger(v) && v >= 1 && v <= 256,
    (v) => sim.burst({ ...base, threads: v }), integer('>= 1 && <= 256')],
  ['burst', 'options.perThread', isCount(0), (v) => sim.burst({ ...base, perThread: v }), COUNT],
  ['burst', 'options.source', (v) => v === undefined || isU32(v), (v) => sim.burst({ ...base, source: v }), U32],
  ['burst', 'options.codes', (v) => v === undefined || (Array.isArray(v) && v.length > 0),
    (v) => sim.burst({ ...base, codes: v }),
    (name, v, got) => (Array.isArray(v) ? rangeError('options.codes.length', '>= 1', '0')
      : typeError(name, 'an instance of Array', got))],
  ['burst', 'options.codes[0]', isU32, (v) => sim.burst({ ...base, codes: [v] }), U32],
  ['burst', 'options.background', (v) => v === undefined || typeof v === 'boolean',
    (v) => sim.burst({ ...base, background: v }), (name, v, got) => typeError(name, 'of type boolean', got)],
];

describe('the controller of the simulated service', () => {
  for (const [call, name, accepts, run, errorFor] of POSITIONS) {
    test(`${call}: ${name} of every kind`, async () => {
      for (const [label, value, got, shown] of KINDS) {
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
            const { constructor, code, message } = errorFor(name, value, got, shown);
            assert.deepEqual({ constructor: err.constructor, code: err.code, message: err.message },
              { constructor, code, message }, label);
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
