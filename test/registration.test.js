'use strict';
// The stand-in's handles and registrations, driven directly through a test
// add-on: closing, unregistering, source masks, duplicate suppression, and
// that nothing is called once a close or unregistration has returned.
const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, buildDir, runFixture, lastJson } = require('./helpers');

// Built where the stand-in is a shared library beside it (not on Windows).
const skip = process.platform === 'win32' && 'the probe is built on Linux only';
const sim = skip ? null : require(`${root}/sim`);
const probe = skip ? null : require(path.join(buildDir, 'test', 'registration_probe.node'));

const ACM = 0x8;
const MSM = 0x10;
const ERROR_INVALID_HANDLE = 6;
const ERROR_INVALID_STATE = 5023;
const GUID_A = '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab';
const GUID_B = '00000000-0000-0000-0000-000000000001';
const ZERO_GUID = '00000000-0000-0000-0000-000000000000';

function opened() {
  const { result, id } = probe.open();
  assert.equal(result, 0);
  return id;
}

function registered(sources = ACM, ignoreDuplicate = false, behaviour = 'record') {
  const id = opened();
  assert.equal(probe.register(id, sources, ignoreDuplicate, behaviour).result, 0);
  return id;
}

describe('handles and registrations', { skip }, () => {
  beforeEach(() => sim.reset());

  test('close drops the handle and its registration; the handle is unknown afterwards', () => {
    const id = registered();
    const other = registered();
    assert.deepEqual(sim.stats(), { openHandles: 2, registrations: 2, callbacks: 0 });
    assert.equal(probe.close(id), 0);
    assert.deepEqual(sim.stats(), { openHandles: 1, registrations: 1, callbacks: 0 });
    assert.equal(sim.notify(ACM, 7), 1, 'only the other registration is called');
    assert.equal(probe.stats(id).calls, 0);
    assert.equal(probe.stats(other).calls, 1);
    assert.equal(probe.close(id), ERROR_INVALID_HANDLE, 'closed twice');
    assert.equal(probe.register(id, ACM, false).result, ERROR_INVALID_HANDLE, 'registered once closed');
    assert.equal(probe.unregister(id).result, ERROR_INVALID_HANDLE, 'unregistered once closed');
  });

  test('handles no open returned are refused', () => {
    registered();
    for (const value of [0, 2, 3, 0x7fff0000]) {
      assert.equal(probe.closeUnknown(value), ERROR_INVALID_HANDLE, `handle ${value}`);
    }
    assert.deepEqual(sim.stats().openHandles, 1);
  });

  test('unregistering keeps the handle open, reports the mask it had, and can be undone', () => {
    const id = registered(ACM | MSM);
    assert.deepEqual(probe.unregister(id), { result: 0, previous: ACM | MSM });
    assert.deepEqual(sim.stats(), { openHandles: 1, registrations: 0, callbacks: 0 });
    assert.equal(sim.notify(ACM, 7), 0);
    assert.deepEqual(probe.unregister(id), { result: 0, previous: 0 }, 'again: nothing to withdraw');
    assert.deepEqual(probe.register(id, ACM, false), { result: 0, previous: 0 });
    assert.deepEqual(probe.register(id, MSM, false), { result: 0, previous: ACM }, 'a new mask replaces the old');
    assert.equal(sim.stats().registrations, 1);
    assert.equal(probe.close(id), 0);
  });

  test('reset drops every handle: the old ones are unknown', () => {
    const id = registered();
    sim.reset();
    assert.equal(probe.close(id), ERROR_INVALID_HANDLE);
    assert.equal(sim.notify(ACM, 7), 0);
  });
});

describe('what reaches a registration', { skip }, () => {
  beforeEach(() => sim.reset());

  test('records with a source outside the mask are not reported; the raw notify reaches every registration', () => {
    const acm = registered(ACM);
    const msm = registered(MSM);
    const both = registered(ACM | MSM);
    assert.equal(probe.notifyRecord(ACM, 7, null, null), 2);
    assert.equal(probe.notifyRecord(MSM, 2, null, null), 2);
    assert.equal(probe.notifyRecord(0x4, 1, null, null), 0, 'a source none of them asked for');
    const seen = (id) => probe.records(id).map((r) => `${r.source}:${r.code}`);
    assert.deepEqual(seen(acm), ['8:7']);
    assert.deepEqual(seen(msm), ['16:2']);
    assert.deepEqual(seen(both), ['8:7', '16:2']);
    assert.equal(sim.notify(ACM, 7), 3, 'the raw call is not filtered');
    assert.deepEqual(seen(msm), ['16:2', '8:7']);
  });

  test('the interface GUID and the payload bytes arrive as sent', () => {
    const id = registered();
    const payload = Buffer.from([...Array(600).keys()].map((i) => (i * 7) & 0xff));
    probe.notifyRecord(ACM, 10, GUID_A, payload);
    probe.notifyRecord(ACM, 13, null, null);
    assert.deepEqual(probe.records(id), [
      { source: ACM, code: 10, guid: GUID_A, data: payload },
      { source: ACM, code: 13, guid: ZERO_GUID, data: Buffer.alloc(0) },
    ]);
  });

  // Each case: records sent in turn ([code, guid, payload]); which of them
  // reach a registration made with bIgnoreDuplicate TRUE. FALSE gets all.
  const p = (...bytes) => Buffer.from(bytes);
  const duplicates = [
    ['the same payload twice: the second dropped', [[10, GUID_A, p(1, 2)], [10, GUID_A, p(1, 2)]], [0]],
    ['three times: only the first', [[10, GUID_A, p(1)], [10, GUID_A, p(1)], [10, GUID_A, p(1)]], [0]],
    ['no payload twice: both', [[7, GUID_A, null], [7, GUID_A, null]], [0, 1]],
    ['another payload', [[10, GUID_A, p(1, 2)], [10, GUID_A, p(1, 3)]], [0, 1]],
    ['a longer payload with the same start', [[10, GUID_A, p(1)], [10, GUID_A, p(1, 0)]], [0, 1]],
    ['another interface', [[10, GUID_A, p(1)], [10, GUID_B, p(1)]], [0, 1]],
    ['another code', [[10, GUID_A, p(1)], [11, GUID_A, p(1)]], [0, 1]],
    ['another record in between', [[10, GUID_A, p(1)], [11, GUID_A, p(2)], [10, GUID_A, p(1)]], [0, 1, 2]],
    ['a record without payload in between', [[10, GUID_A, p(1)], [7, GUID_A, null], [10, GUID_A, p(1)]], [0, 1, 2]],
  ];
  for (const [what, sent, kept] of duplicates) {
    test(`bIgnoreDuplicate: ${what}`, () => {
      const ignoring = registered(ACM, true);
      const keeping = registered(ACM, false);
      for (const [code, guid, data] of sent) probe.notifyRecord(ACM, code, guid, data);
      const expected = (indexes) => indexes.map((i) => `${sent[i][0]}:${sent[i][1]}:${sent[i][2]?.toString('hex') ?? ''}`);
      const seen = (id) => probe.records(id).map((r) => `${r.code}:${r.guid}:${r.data.toString('hex')}`);
      assert.deepEqual(seen(ignoring), expected(kept));
      assert.deepEqual(seen(keeping), expected(sent.map((_, i) => i)));
    });
  }

  test('a record its mask excludes is not the previous one for the duplicate rule', () => {
    // The dropped MSM record is never delivered, so the ACM one that follows
    // is compared with the ACM record before it.
    const id = registered(ACM, true);
    probe.notifyRecord(ACM, 10, GUID_A, p(1));
    probe.notifyRecord(MSM, 4, GUID_A, p(9));
    probe.notifyRecord(ACM, 10, GUID_A, p(1));
    assert.equal(probe.records(id).length, 1);
  });
});

describe('close and unregister wait for callbacks in flight', { skip }, () => {
  beforeEach(() => sim.reset());

  for (const how of ['close', 'unregister']) {
    test(`${how} while four threads call back: no callback runs after it returns`, () => {
      const id = registered(ACM, false, 'hold-first');
      const bystander = registered();
      assert.equal(probe.closeWhileCalled(id, how, 4, 20000), 0);
      const { calls, late } = probe.stats(id);
      assert.ok(calls >= 1);
      assert.equal(late, 0, `${late} callback(s) ran after ${how} returned`);
      assert.equal(probe.stats(bystander).calls, 4 * 20000, 'the other registration got every call');
      assert.equal(sim.stats().registrations, 1);
    });
  }

  // Each thread's slot needs to be seen out of the callback once; a close that
  // waited for all of them to be out at the same moment looked tens of
  // thousands of times (and for half a minute) with 32 threads calling in.
  const noHooks = probe && probe.waitScans() === null && 'this build has no test hooks (WLAN_WATCH_TEST_HOOKS)';
  test('close while 32 threads keep calling in: it returns after a bounded number of looks at their callbacks', { skip: noHooks }, () => {
    const child = runFixture('registration-child.js', ['close-under-burst:32'], { timeout: 120000 });
    assert.equal(child.signal, null, `child hung or crashed: ${child.stderr}`);
    assert.equal(child.status, 0, child.stderr);
    const { closed, scans } = lastJson(child);
    assert.equal(closed, 0);
    assert.ok(scans < 2000, `close looked ${scans} times at the callbacks in flight`);
  });

  for (const [behaviour, call] of [['close-self', 'WlanCloseHandle'], ['unregister-self', 'WlanRegisterNotification']]) {
    test(`${behaviour}: refused from inside its own callback, with one line on stderr, and no hang`, () => {
      const child = runFixture('registration-child.js', [behaviour], { timeout: 30000 });
      assert.equal(child.signal, null, `child hung or crashed: ${child.stderr}`);
      assert.equal(child.status, 0, child.stderr);
      assert.deepEqual(lastJson(child), {
        calls: 1,
        selfResults: [ERROR_INVALID_STATE],
        registrations: 1,
        closed: 0,
      });
      const lines = child.stderr.trim().split('\n');
      assert.equal(lines.length, 1, child.stderr);
      assert.match(lines[0], new RegExp(`${call}.*own notification callback.*ERROR_INVALID_STATE`));
    });
  }
});
