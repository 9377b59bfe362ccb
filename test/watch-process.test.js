'use strict';
// wlan-watch/watch where a process ends or is kept: each case in child
// processes (test/fixtures/watch-child.js). WLAN_WATCH_EXIT_RUNS sets the
// children per exit case, WLAN_WATCH_WORKER_RUNS the workers per case.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const os = require('os');
const path = require('path');
const { runFixture, lastJson } = require('./helpers');

const EXIT_RUNS = Number(process.env.WLAN_WATCH_EXIT_RUNS || 20);
const WORKER_RUNS = Number(process.env.WLAN_WATCH_WORKER_RUNS || 10);
const fixture = path.join(__dirname, 'fixtures', 'watch-child.js');

function run(scenario, options) {
  const result = runFixture('watch-child.js', [scenario], options);
  assert.equal(result.signal, null, `ended by ${result.signal}: ${result.stderr}`);
  assert.equal(result.status, 0, result.stderr);
  return result;
}

test('watchers with persistent: false and unref() do not keep the process: it ends by itself', () => {
  const { stdout } = run('unref', { timeout: 60000 });
  assert.deepEqual(stdout.trim().split('\n'), ['"watching"']);
});

test('unref() then ref(): the process stays until the record arrives', () => {
  const { stdout } = run('ref-again', { timeout: 60000 });
  assert.deepEqual(stdout.trim().split('\n'), ['"scan-complete"']);
});

describe('a listener that throws', () => {
  // Each value reaches 'uncaughtException' as itself, once per record, and
  // the rest of the records are still delivered.
  for (const kind of ['error', 'revoked-proxy', 'null', 'undefined', 'number', 'string']) {
    test(`throws ${kind}: each throw of three records reaches uncaughtException as the same value`, () => {
      const result = run(`throws:${kind}:3`, { timeout: 60000 });
      assert.doesNotMatch(result.stderr, /DEP0168|FATAL ERROR/);
      assert.deepEqual(lastJson(result), { calls: 3, seen: ['same', 'same', 'same'] });
    });
  }
  test('throws a revoked Proxy for a single record: it too reaches uncaughtException', () => {
    const result = run('throws:revoked-proxy:1', { timeout: 60000 });
    assert.deepEqual(lastJson(result), { calls: 1, seen: ['same'] });
  });
});

function child(scenario) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, [fixture, scenario], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => proc.kill('SIGKILL'), 60000);
    proc.on('error', reject);
    proc.on('exit', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stderr: stderr.slice(0, 2000) });
    });
  });
}

for (const [how, what] of [
  ['timer', 'from a timer while bursts run on four threads'],
  ['listener', 'from inside a watcher\'s listener while bursts run'],
  ['worker', 'from the main thread while a worker\'s watchers receive bursts'],
]) {
  test(`process.exit(n) with watchers open, ${what}: ${EXIT_RUNS} children, each ends with status n and no signal`, async () => {
    const width = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
    const wrong = [];
    let next = 0;
    async function lane() {
      while (next < EXIT_RUNS) {
        const code = 1 + (next++ % 250);
        const result = await child(`exit:${how}:${code}`);
        if (result.status !== code || result.signal !== null) wrong.push({ code, ...result });
      }
    }
    await Promise.all(Array.from({ length: Math.min(width, EXIT_RUNS) }, lane));
    assert.deepEqual(wrong, []);
  });
}

test('a watcher in the main thread and one in a worker: one session, each gets every record in its own thread', () => {
  const report = lastJson(run('side-by-side'));
  assert.equal(report.registrations, 1);
  assert.deepEqual(report.main, ['scan-complete', 'scan-complete', 'scan-complete']);
  assert.deepEqual(report.worker, report.main);
  assert.notEqual(report.workerThread, 0);
});

// Fewer under emulation, where each costs some ten times as much, and under
// qemu-user more again on a loaded machine: 500 a worker took 33 s on 2
// cores, 240 s alone at load 35, and ran past the 300 s bound in a 15-core
// CI run; 50 took 21 s at that load.
const CHURN = process.env.WLAN_WATCH_EMULATED ? 100 : 5000;

test(`four workers opening and closing ${CHURN} watchers each while bursts call the session: nothing stays`, () => {
  const report = lastJson(run(`churn:4:${CHURN}`, { timeout: 300000 }));
  assert.deepEqual(report, { openHandles: 0, registrations: 0, someRecords: true });
});

for (const [how, exit] of [
  ['terminate', 1], // worker.terminate() from the main thread
  ['exit', 3], // process.exit(3) inside the worker's listener
  ['throw', 1], // the worker's listener throws, uncaught
]) {
  test(`workers with two watchers each, ending by ${how} mid-burst, ${WORKER_RUNS} in a row: their watchers go with them`, () => {
    const report = lastJson(run(`worker-ends:${how}:${WORKER_RUNS}`));
    assert.deepEqual(report.exits, [exit]);
    assert.equal(report.afterWorkers, 0, 'the ended workers\' session is closed');
    // The main thread's watcher: its own session, each record once.
    assert.equal(report.calls, 3);
    assert.deepEqual(report.records, ['scan-complete', 'scan-complete', 'scan-complete']);
  });
}

// RSS over 10,000 cycles after as many to warm up. With V8's young
// generation held at 1 MB (--max-semi-space-size), which would otherwise
// grow by some MB under the cycles' garbage alone, measured -0.2 to
// +0.5 MB on Linux x64 (release build, eight children at once); the native
// heap ends where it began (heaptrack). A watcher that stays open keeps
// about 2 KB (thread-safe function, sink, watcher). Under arm64 Wine (5 to 37 MB measured) most of the growth
// is the emulator's translated-code buffer, which grows even in an idle
// loop, and the rest closed watchers whose finalizers the loop has not yet
// reached at emulated speed (all of them are collected later); qemu-user
// reports no RSS at all. There RSS says nothing, and the counts still do.
// RSS moves in steps of whole arenas: under Node 24 one step of 2 MiB was
// seen, and under x64 Wine (the only Windows this suite's simulator runs
// on) 0.6 to 3.1 MB from Wine's own heaps and the finalizers' completion
// events, with every watcher collected each time. The bound is 400 bytes a
// cycle, 800 under Wine, which a watcher left behind (about 2 KB) still
// exceeds several times over; `collected` counts such watchers exactly.
const CYCLES = 10000;
const RSS_BOUND = (process.platform === 'win32' ? 800 : 400) * CYCLES;
const rssSays = !process.env.WLAN_WATCH_SANITIZER && !process.env.WLAN_WATCH_EMULATED &&
  process.memoryUsage().rss > 0;

test(`${CYCLES} watch/close cycles leave no handle, registration, descriptor or watcher behind; RSS grows less than ${RSS_BOUND / 1e6} MB`, (t) => {
  // Instrumented builds take minutes for the 30,000.
  const report = lastJson(run(`cycles:${CYCLES}:${CYCLES}`,
    { nodeArgs: ['--expose-gc', '--max-semi-space-size=1'], timeout: 900000 }));
  t.diagnostic(`RSS growth over ${CYCLES} cycles: ${(report.rssGrowth / 1e6).toFixed(2)} MB`);
  assert.equal(report.collected, CYCLES, 'a closed watcher was never collected');
  assert.equal(report.openHandles, 0);
  assert.equal(report.registrations, 0);
  if (process.platform === 'linux') assert.equal(report.fdGrowth, 0);
  assert.deepEqual(report.records, ['scan-complete']);
  if (rssSays) assert.ok(report.rssGrowth < RSS_BOUND, `RSS grew ${report.rssGrowth} bytes`);
  else t.diagnostic('RSS bound not applied: instrumented, emulated, or no RSS reported');
});
