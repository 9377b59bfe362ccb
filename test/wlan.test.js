'use strict';
const { test, describe, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { root, hasWifiStack, turns, turnsUntil, exitWhenDone, runFixture, lastJson, queuedCalls } = require('./helpers');

const sim = require(`${root}/sim`);
const wlan = require(root);
const { addEventListener } = wlan;
exitWhenDone();

const SCAN = 'wlan_notification_acm_scan_complete';
const CONNECTED = 'wlan_notification_acm_connection_complete';
const DISCONNECTED = 'wlan_notification_acm_disconnected';

function recorder() {
  const calls = [];
  const fn = function (...args) {
    calls.push({ self: this, args });
  };
  return { fn, calls, codes: () => calls.map(({ args }) => (args[0] ? `error:${args[0].message}` : args[1].code)) };
}

beforeEach(() => sim.reset());

describe('arguments of addEventListener', () => {
  const f = () => {};
  const refused = [
    ['no arguments', []],
    ['one string', ['wlan']],
    ['a function alone', [f]],
    ['a string second', [f, 'x']],
    ['a number second', [null, 42]],
    ['an object second', [null, {}]],
  ];
  for (const [what, args] of refused) {
    test(`${what}: throws, and the installed listener stays`, async () => {
      const installed = recorder();
      addEventListener(null, installed.fn);
      const before = sim.stats();
      assert.throws(() => addEventListener(...args), { constructor: Error, message: 'Callback must be a function' });
      assert.deepEqual(sim.stats(), before, 'no client session opened');
      sim.notify(8, 7);
      await turns();
      assert.deepEqual(installed.codes(), [SCAN]);
    });
  }

  const accepted = [
    ['a string first', ['wlan']],
    ['a number first', [3]],
    ['undefined first', [undefined]],
    ['an object first', [{}]],
    ['a function first', [() => {}]],
    ['extra arguments after it', [null, 'extra', 1]],
  ];
  for (const [what, [first, ...extra]] of accepted) {
    test(`${what}: installs the second argument`, async () => {
      const listener = recorder();
      assert.equal(addEventListener(first, listener.fn, ...extra), undefined);
      assert.deepEqual(sim.stats(), { openHandles: 1, registrations: 1, callbacks: 0 });
      sim.notify(8, 21);
      await turns();
      assert.deepEqual(listener.codes(), [DISCONNECTED]);
    });
  }
});

describe('which notifications become events', () => {
  const cases = [
    [8, 7, SCAN],
    [8, 10, CONNECTED],
    [8, 21, DISCONNECTED],
    ...[0, 1, 6, 8, 9, 11, 20, 22, 0xffffffff].map((code) => [8, code, null]),
    ...[0, 1, 4, 9, 12, 0x10008, 0xffffffff].map((source) => [source, 7, null]),
  ];
  for (const [source, code, expected] of cases) {
    test(`source ${source}, code ${code}: ${expected || 'ignored'}`, async () => {
      const listener = recorder();
      addEventListener(null, listener.fn);
      assert.equal(sim.notify(source, code), 1);
      await turns();
      assert.deepEqual(listener.codes(), expected ? [expected] : []);
    });
  }

  test('a null record is ignored', async () => {
    const listener = recorder();
    addEventListener(null, listener.fn);
    assert.equal(sim.notifyNull(3), 3);
    await turns();
    assert.deepEqual(listener.calls, []);
  });
});

test('an event is null and a plain record { type, code }, a new one for every call', async () => {
  const listener = recorder();
  addEventListener(null, listener.fn);
  sim.notify(8, 10);
  sim.notify(8, 10);
  await turns();
  assert.equal(listener.calls.length, 2);
  for (const { args } of listener.calls) {
    assert.equal(args.length, 2);
    assert.equal(args[0], null);
    const [, event] = args;
    assert.equal(Object.getPrototypeOf(event), Object.prototype);
    assert.equal(event instanceof Error, false);
    assert.deepEqual(Reflect.ownKeys(event), ['type', 'code']);
    assert.deepEqual(event, { type: 'wlan', code: CONNECTED });
  }
  assert.notEqual(listener.calls[0].args[1], listener.calls[1].args[1]);
});

describe('session failures reach the listener once, after the call returned', () => {
  const cases = [
    ['open', () => sim.setOpenResult(5), 'wlan open handle error', { openHandles: 0, registrations: 0 }],
    ['register', () => sim.setRegisterResult(5), 'wlan rigister notification error', { openHandles: 1, registrations: 0 }],
  ];
  for (const [what, fail, message, sessions] of cases) {
    test(`${what} fails: { message: "${message}" }`, async () => {
      fail();
      const listener = recorder();
      addEventListener(null, listener.fn);
      assert.equal(listener.calls.length, 0, 'never during the call');
      await turns(3);
      assert.equal(listener.calls.length, 1);
      const { args } = listener.calls[0];
      assert.equal(args.length, 1);
      assert.equal(args[0] instanceof Error, false);
      assert.equal(Object.getPrototypeOf(args[0]), Object.prototype);
      assert.deepEqual(Reflect.ownKeys(args[0]), ['message']);
      assert.equal(args[0].message, message);
      const { openHandles, registrations } = sim.stats();
      assert.deepEqual({ openHandles, registrations }, sessions);
    });
  }

  test('a listener whose registration failed still gets events of earlier registrations', async () => {
    addEventListener(null, () => {});
    sim.setRegisterResult(5);
    const listener = recorder();
    addEventListener(null, listener.fn);
    sim.notify(8, 7);
    await turns();
    assert.deepEqual(listener.codes(), ['error:wlan rigister notification error', SCAN]);
  });
});

describe('replacing the listener', () => {
  test('queued calls stay with the old listener; later ones go to the new, once per registration', async () => {
    const f = recorder();
    const g = recorder();
    addEventListener(null, f.fn);
    sim.notify(8, 7);
    addEventListener(null, g.fn);
    sim.notify(8, 10);
    await turns();
    assert.deepEqual(f.codes(), [SCAN]);
    assert.deepEqual(g.codes(), [CONNECTED, CONNECTED]);
    assert.equal(sim.stats().registrations, 2);
  });

  test('the same function twice gets each notification once per registration', async () => {
    const f = recorder();
    addEventListener(null, f.fn);
    addEventListener(null, f.fn);
    assert.equal(sim.notify(8, 21), 2);
    await turns();
    assert.deepEqual(f.codes(), [DISCONNECTED, DISCONNECTED]);
  });

  test('`this` is an empty object of each installation\'s own', async () => {
    const f = recorder();
    addEventListener(null, f.fn);
    sim.notify(8, 7, 2);
    await turns();
    addEventListener(null, f.fn);
    sim.reset();
    addEventListener(null, f.fn);
    sim.notify(8, 7);
    await turns();
    const [first, second, third] = f.calls.map(({ self }) => self);
    assert.equal(first, second);
    assert.notEqual(first, third);
    for (const self of [first, third]) {
      assert.deepEqual(Reflect.ownKeys(self), []);
      assert.equal(Object.getPrototypeOf(self), Object.prototype);
      assert.notEqual(self, globalThis);
      assert.notEqual(self, wlan);
    }
  });
});

test('every notification from many service threads arrives', async () => {
  const counts = {};
  let errors = 0;
  addEventListener(null, (error, event) => {
    if (error) errors++;
    else counts[event.code] = (counts[event.code] || 0) + 1;
  });
  addEventListener(null, (error, event) => {
    if (error) errors++;
    else counts[event.code] = (counts[event.code] || 0) + 1;
  });
  const threads = 8;
  const perThread = 20000;
  const { calls } = sim.burst({ threads, perThread, codes: [7, 10, 21, 6] });
  assert.equal(calls, threads * perThread * 2);
  const each = (threads * perThread * 2) / 4;
  const delivered = () => Object.values(counts).reduce((a, b) => a + b, 0) + errors;
  await turnsUntil(() => delivered() >= each * 3);
  assert.deepEqual(counts, { [SCAN]: each, [CONNECTED]: each, [DISCONNECTED]: each });
  assert.equal(errors, 0);
  assert.equal(sim.stats().callbacks, calls);
});

test('calls queued and not yet delivered are counted for settle(), each until it is delivered', async () => {
  const queued = queuedCalls;
  assert.equal(queued(), 0);
  const f = recorder();
  addEventListener(null, f.fn);
  sim.notify(8, 7, 3);
  sim.notify(8, 9, 2); // not forwarded, so never queued
  assert.equal(queued(), 3);
  // Replacing the listener leaves its queued calls counted until delivered.
  const g = recorder();
  addEventListener(null, g.fn);
  sim.notify(8, 21);
  assert.equal(queued(), 5);
  const during = [];
  addEventListener(null, () => during.push(queued()));
  sim.notify(8, 10); // once for each of the three registrations
  assert.equal(queued(), 8);
  await turns();
  assert.deepEqual(f.codes(), [SCAN, SCAN, SCAN]);
  assert.deepEqual(g.codes(), [DISCONNECTED, DISCONNECTED]);
  assert.equal(during.length, 3);
  assert.deepEqual(during.map((n) => during[0] - n), [0, 1, 2]);
  assert.ok(during[2] >= 1, 'a call is counted until its delivery ends');
  assert.equal(queued(), 0);
});

describe('in a child process', () => {
  test('with the service not running, the listener gets "wlan open handle error" once', { skip: hasWifiStack && 'this machine has a Wi-Fi stack' }, () => {
    const result = runFixture('wlan-child.js', ['no-service']);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(lastJson(result), {
      returned: 'before the call',
      calls: [[{ message: 'wlan open handle error' }]],
      keys: ['message'],
      isError: false,
      queued: 0,
    });
  });

  test('a listener that throws a revoked Proxy: each throw reaches uncaughtException as itself', () => {
    const result = runFixture('wlan-child.js', ['throws-revoked-proxy']);
    assert.equal(result.signal, null, result.stderr);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(lastJson(result), {
      seen: ['call', 'handler:same', 'call', 'handler:same', 'call', 'handler:same'],
      later: 'ok',
    });
  });

  test('an installed listener keeps the event loop alive', () => {
    const withListener = runFixture('wlan-child.js', ['alive:yes']);
    assert.equal(withListener.status, 0, withListener.stderr);
    assert.equal(lastJson(withListener), 'still alive');
    const without = runFixture('wlan-child.js', ['alive:no']);
    assert.equal(without.status, 0, without.stderr);
    assert.equal(without.stdout, '', 'without a listener the process ends by itself');
  });
});
