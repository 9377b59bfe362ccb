'use strict';
// Listeners in worker threads: each dispatcher lives on its own
// environment's loop and goes with that environment.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { runFixture, lastJson } = require('./helpers');

const RUNS = Number(process.env.WLAN_WATCH_WORKER_RUNS || 10);

function run(scenario) {
  const result = runFixture('worker-child.js', [scenario]);
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.status, 0, result.stderr);
  return lastJson(result);
}

// After the workers, the main thread's listener gets every notification
// once per registration, on the main thread.
function assertMainReceives(main) {
  assert.equal(main.calls, main.registrations);
  assert.equal(main.seen, main.calls);
  assert.equal(main.sameThread, true);
  assert.equal(main.queued, 0, 'calls dropped with a worker are no longer counted');
}

test('a worker installs a listener and receives on its own thread; then the main thread does', () => {
  const { codes, inWorker, mainSawWorkerEvents, main } = run('receive');
  // Two registrations (the main thread's, then the worker's): each
  // forwarded notification twice, code 9 filtered out.
  const twice = (code) => [`wlan_notification_acm_${code}`, `wlan_notification_acm_${code}`];
  assert.deepEqual(codes, [...twice('scan_complete'), ...twice('connection_complete'), ...twice('disconnected')]);
  assert.equal(inWorker, true);
  assert.equal(mainSawWorkerEvents, 0);
  assertMainReceives(main);
});

for (const [how, exit] of [
  ['terminate', 1], // worker.terminate() from the main thread
  ['exit', 3], // process.exit(3) inside the worker's listener
  ['throw', 1], // the worker's listener throws, uncaught
]) {
  test(`workers ending by ${how} in the middle of bursts, ${RUNS} in a row; then the main thread installs and receives`, () => {
    const { exits, main } = run(`ends:${how}:${RUNS}`);
    assert.deepEqual(exits, [exit]);
    assertMainReceives(main);
  });
}

test('four workers at once, terminated together while bursts run; then the main thread installs and receives', () => {
  const { exits, main } = run('several:4');
  // A worker whose listener another one replaced has nothing left to keep
  // it alive and may end by itself (0) before it is terminated (1).
  assert.deepEqual(exits.filter((code) => code !== 0 && code !== 1), []);
  assertMainReceives(main);
});
