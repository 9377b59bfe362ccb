'use strict';
// process.exit(n) while notification threads keep calling in: every child
// ends with status n and no signal. WLAN_WATCH_EXIT_RUNS sets the number of
// children per case (.ci/run: 200).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const os = require('os');
const path = require('path');

const RUNS = Number(process.env.WLAN_WATCH_EXIT_RUNS || 20);
const fixture = path.join(__dirname, 'fixtures', 'exit-child.js');

function child(how, code) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, [fixture, how, String(code)], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (chunk) => { stderr += chunk; });
    const timer = setTimeout(() => proc.kill('SIGKILL'), 60000);
    proc.on('error', reject);
    proc.on('exit', (status, signal) => {
      clearTimeout(timer);
      resolve({ code, status, signal, stderr: stderr.slice(0, 2000) });
    });
  });
}

async function runAll(how) {
  const width = Math.max(1, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
  const results = [];
  let next = 0;
  async function lane() {
    while (next < RUNS) {
      const i = next++;
      // Statuses 1 to 250, so that one is never mistaken for another's.
      results.push(await child(how, 1 + (i % 250)));
    }
  }
  await Promise.all(Array.from({ length: Math.min(width, RUNS) }, lane));
  return results;
}

for (const [how, what] of [
  ['timer', 'from a timer while bursts run on four threads'],
  ['listener', 'from inside a listener call while bursts run'],
  ['worker', 'from the main thread while a worker\'s listener receives bursts'],
]) {
  test(`process.exit(n) ${what}: ${RUNS} children, each ends with status n and no signal`, async () => {
    const results = await runAll(how);
    const wrong = results.filter((r) => r.status !== r.code || r.signal !== null);
    assert.deepEqual(wrong, []);
    assert.equal(results.length, RUNS);
  });
}
