'use strict';
// 10,000 replacements of the listener, each with a call still queued.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { runFixture, lastJson } = require('./helpers');

const WARM_UP = 10000;
const RUNS = 10000;
// RSS growth over the 10,000 after a warm-up of as many: measured 0.8-0.9 MB
// on Linux x64 (release build), under 100 bytes a replacement, which is the
// allocator and V8's heap settling. The bound allows 400 bytes a
// replacement: a replacement that kept its dispatcher with what it holds
// (core and async handle, two references, the listener and its `this`, the
// queued call) keeps about 1 KB. Smaller native leaks are the valgrind
// run's to find. Sanitizer builds pad and quarantine allocations, so there
// only the collection is checked.
//
// Under qemu-user (WLAN_WATCH_EMULATED set by the target script), RSS also
// counts the emulator's own translation buffers: 1.4-4.0 MB over 20 runs
// of the Windows ARM64 target. The bound doubles there, which still stops
// a replacement that keeps its dispatcher (about 10 MB over the run).
const RSS_BOUND = (process.env.WLAN_WATCH_EMULATED ? 800 : 400) * RUNS;

test(`after ${RUNS} replacements and GC every listener but the current one is collected; RSS grows less than ${RSS_BOUND / 1e6} MB`, (t) => {
  const result = runFixture('leak-child.js', [String(WARM_UP), String(RUNS)], { nodeArgs: ['--expose-gc'] });
  assert.equal(result.status, 0, result.stderr);
  const report = lastJson(result);
  t.diagnostic(`RSS growth over ${RUNS} replacements: ${(report.rssGrowth / 1e6).toFixed(2)} MB`);
  assert.equal(report.installed, WARM_UP + RUNS + 1);
  assert.equal(report.collected, report.installed - 1, 'a replaced listener was never collected');
  assert.equal(report.delivered, WARM_UP + RUNS, 'each replaced listener gets the call queued on it');
  // The current one is still installed and still called, once per call.
  assert.equal(report.calls, 3);
  assert.equal(report.current, 3);
  // qemu-user reports no RSS at all (0): there it is not measured.
  if (process.memoryUsage().rss === 0) t.diagnostic('RSS not measured: this system reports none');
  else if (!process.env.WLAN_WATCH_SANITIZER) assert.ok(report.rssGrowth < RSS_BOUND, `RSS grew ${report.rssGrowth} bytes`);
});
