'use strict';
// The watcher's queue per environment when the JS thread is held up: its
// bound, what is dropped and told, the async iterator's buffer, a stalled
// names source, and a session lost while a watcher starts. Each case in a
// child process (test/fixtures/watch-queue-child.js): a fault here keeps a
// process alive or ends it.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { root, runFixture, lastJson } = require('./helpers');

const hooks = require(`${root}/binding`).loadWatcher().testHooks;
const skip = hooks ? false : 'a build without the test hooks';

function run(scenario) {
  const result = runFixture('watch-queue-child.js', [scenario], { timeout: 60000 });
  assert.equal(result.signal, null, `ended by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  return lastJson(result);
}

describe('past the bound, with the JS thread held for a whole burst', { skip }, () => {
  const { bound } = require(`${root}/binding`).loadWatcher();
  // [threads, perThread]: under, at, one past, and far past the bound.
  const cases = [[1, bound - 1], [1, bound], [1, bound + 1], [4, bound]];
  for (const [threads, perThread] of cases) {
    test(`${threads} x ${perThread}: delivered plus dropped is what was sent, and 'overflow' comes before the next record`, () => {
      const { calls, dropped, logs } = run(`overflow:${threads}:${perThread}`);
      assert.equal(calls, threads * perThread);
      const lost = Math.max(0, calls - bound);
      assert.equal(dropped, lost);
      // Each watcher: what fitted, then how many it lost, then the record
      // sent after the burst.
      const expected = lost > 0
        ? [['change', bound], ['overflow', { dropped: lost }], ['change', 1]]
        : [['change', calls + 1]];
      for (const log of logs) assert.deepEqual(log, expected);
    });
  }

  test('the async iterator nobody reads holds as many records, and counts the rest in \'overflow\'', () => {
    const { calls, read, dropped } = run(`iterator:2:${bound}`);
    assert.equal(read, bound);
    assert.equal(read + dropped, calls);
  });
});

test('a burst\'s chunks are kept for the next burst, and go back after 64 batches that used fewer', { skip }, () => {
  // 48,000 records fill 188 chunks of 256.
  const { records, afterBurst, during } = run('kept:48000:64');
  assert.equal(records, 48000 + 64);
  // Kept once the burst is delivered, before any later batch is taken.
  assert.ok(afterBurst >= 187 && afterBurst <= 188, `kept after the burst: ${afterBurst}`);
  // The 64th small batch lowers the cap.
  assert.ok(during.slice(0, 63).every((n) => n >= 187), `kept while small: ${during}`);
  assert.equal(during[63], 16);
});

test('a long batch goes a thousand records a turn, also when more come while it is delivered', () => {
  const { records, perTurn } = run('turns:5000');
  assert.equal(records, 5001);
  // Each turn its thousand; a second wake-up must not start a second run of
  // turns beside the first.
  assert.deepEqual(perTurn, [1000, 1000, 1000, 1000, 1000, 1]);
});

test('a stalled names source: records, a timer and a watcher by name get through; the arrival follows once it is released', {
  skip: skip || (process.platform === 'win32' && 'no aliases of simulated adapters on Windows'),
}, () => {
  const { during, after } = run('names-stall');
  assert.equal(during.timer, 'fired');
  assert.deepEqual(during.kinds, [['scan-complete', null], ['scan-complete', 'Wi-Fi']]);
  assert.deepEqual(during.byName, ['scan-complete']);
  assert.deepEqual(after, ['scan-complete', 'scan-complete', 'interface-added']);
});

test('a session lost between a watcher joining it and its start: that watcher too gets WLAN_WATCH_SESSION_LOST, and nothing keeps the process', { skip }, () => {
  const { logs, registrations } = run('join-race');
  const lost = [['error', 'WLAN_WATCH_SESSION_LOST'], ['close', null]];
  assert.deepEqual(logs.old, lost);
  assert.deepEqual(logs.racer, lost);
  assert.deepEqual(logs.fresh, [['change', 1], ['close', null]]);
  assert.equal(registrations, 0);
});
