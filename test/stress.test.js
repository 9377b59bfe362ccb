'use strict';
// 16 threads x 62,500 calls while the listener or dispatcher is replaced
// about every millisecond.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { performance } = require('perf_hooks');
const { root, buildDir, turns, exitWhenDone } = require('./helpers');

const probe = require(path.join(buildDir, 'test', 'dispatch_probe.node'));
const { addEventListener } = require(root);
const sim = require(path.join(root, 'sim'));
exitWhenDone();

const THREADS = 16;
const PER_THREAD = 62500;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('dispatcher: replaced every millisecond from a native thread, every call arrives once, where it was queued, in order', async (t) => {
  // More dispatchers than the run can use up: the replacer stops when the
  // asking threads are done.
  const POOL = 4000;
  const seen = Array.from({ length: THREADS }, () => new Uint8Array(PER_THREAD));
  const problems = [];
  let delivered = 0;
  const used = new Set();
  const ids = [];
  for (let index = 0; index < POOL; index++) {
    const last = new Int32Array(THREADS).fill(-1);
    ids.push(probe.create(undefined, (thread, seq, queuedOn) => {
      delivered++;
      used.add(index);
      if (queuedOn !== index) problems.push(`call ${thread}/${seq} queued on ${queuedOn} reached ${index}`);
      if (seq <= last[thread]) problems.push(`thread ${thread}: ${seq} after ${last[thread]} on ${index}`);
      last[thread] = seq;
      if (seen[thread][seq]++) problems.push(`call ${thread}/${seq} delivered twice`);
    }, true));
  }
  probe.stressStart(ids, THREADS, PER_THREAD, 1000);
  while (probe.stressStatus().asking > 0) await sleep(5);
  const replacements = probe.stressFinish();
  // Everything is queued now; the closes deliver it on the next turns.
  for (let i = 0; i < 10000 && delivered < THREADS * PER_THREAD; i++) await turns();

  assert.deepEqual(problems.slice(0, 10), []);
  assert.equal(delivered, THREADS * PER_THREAD);
  const missing = seen.map((flags) => flags.indexOf(0));
  assert.deepEqual(missing, new Array(THREADS).fill(-1), 'a thread lost calls');
  assert.ok(replacements >= 1, 'no replacement happened during the run');
  assert.ok(used.size >= 2, `calls reached only ${used.size} dispatcher(s)`);
  t.diagnostic(`${replacements} replacements, ${used.size} dispatchers received calls`);
});

test('public API: listener replaced every millisecond, calls over all listeners = forwarded notifications x registrations', async (t) => {
  sim.reset();
  const listeners = [];
  let last = performance.now();
  let replacing = true;
  function install() {
    const entry = { calls: 0, self: undefined, bad: 0 };
    listeners.push(entry);
    addEventListener(null, function (error, event) {
      entry.calls++;
      if (entry.self === undefined) entry.self = this;
      if (error !== null || entry.self !== this || event.type !== 'wlan') entry.bad++;
      // Replacing from inside a delivery: the loop may have no other turn
      // while the service's threads outrun it.
      const now = performance.now();
      if (replacing && now - last >= 1) {
        last = now;
        install();
      }
    });
  }
  install();
  install();
  const registrations = sim.stats().registrations;
  assert.equal(registrations, 2);
  const timer = setInterval(() => {
    last = performance.now();
    install();
  }, 1);
  // Code 8 is not forwarded: a quarter of the reports are filtered out.
  sim.burst({ threads: THREADS, perThread: PER_THREAD, codes: [7, 10, 21, 8], background: true });
  const reported = THREADS * PER_THREAD * registrations;
  while (sim.stats().callbacks < reported) await sleep(5);
  replacing = false;
  clearInterval(timer);
  const forwarded = (THREADS * PER_THREAD * 3) / 4;
  const total = () => listeners.reduce((sum, entry) => sum + entry.calls, 0);
  for (let i = 0; i < 10000 && total() < forwarded * registrations; i++) await turns();

  assert.equal(sim.stats().callbacks, reported);
  assert.equal(total(), forwarded * registrations);
  assert.deepEqual(listeners.filter((entry) => entry.bad > 0), []);
  assert.ok(listeners.length > 3, `only ${listeners.length} listeners were installed`);
  const receiving = listeners.filter((entry) => entry.calls > 0).length;
  t.diagnostic(`${listeners.length} listeners installed, ${receiving} received calls`);
  // Calls keep flowing to the last one installed.
  const current = listeners[listeners.length - 1];
  const before = current.calls;
  const calls = sim.notify(8, 21);
  for (let i = 0; i < 10000 && current.calls - before < calls; i++) await turns();
  assert.equal(current.calls - before, calls);
});
