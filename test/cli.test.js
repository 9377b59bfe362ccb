'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const { once } = require('events');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, hasWifiStack, runNode } = require('./helpers');

const bin = path.join(root, 'bin', 'wlan-watch.js');
const cycle = ['wlan_notification_acm_scan_complete', 'wlan_notification_acm_connection_complete',
  'wlan_notification_acm_disconnected'];

// The watcher with the simulated service started beforehand (fixtures/cli-sim.js).
const simDriven = ['--require', path.join(__dirname, 'fixtures', 'cli-sim.js')];

function lines(result) {
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim().split('\n');
}

function assertTimes(times) {
  for (const time of times) assert.equal(new Date(time).toISOString(), time);
  assert.deepEqual([...times].sort(), times, 'times in order');
}

test('--simulate --json prints one JSON object per event, in order, then stops', () => {
  const records = lines(runNode([bin, '--simulate', '--json', '--cycles', '2'])).map((line) => JSON.parse(line));
  assert.deepEqual(records.map(({ time, ...rest }) => rest),
    [...cycle, ...cycle].map((code) => ({ type: 'wlan', code })));
  assertTimes(records.map(({ time }) => time));
});

test('--simulate prints the time and the code', () => {
  const out = lines(runNode([bin, '--simulate', '--cycles', '1']));
  assert.deepEqual(out.map((line) => line.split(' ')[1]), cycle);
  assertTimes(out.map((line) => line.split(' ')[0]));
});

test('--count N prints N lines, also when more calls arrive in the same turn', () => {
  const result = runNode([...simDriven, bin, '--count', '3'], { env: { WLAN_WATCH_CLI_SIM: 'flood' } });
  assert.deepEqual(lines(result).map((line) => line.split(' ')[1]), Array(3).fill(cycle[0]));
});

test('a reader that closes the pipe after a line ends the watcher quietly, status 0', { timeout: 60000 }, async (t) => {
  const child = spawn(process.execPath, [bin, '--simulate'], { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill());
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (text) => { stderr += text; });
  const exited = once(child, 'exit');
  const [first] = await once(child.stdout, 'data');
  assert.match(String(first), new RegExp(` ${cycle[0]}\n`));
  child.stdout.destroy(); // the next line meets a closed pipe
  const [status, signal] = await exited;
  assert.deepEqual({ status, signal, stderr }, { status: 0, signal: null, stderr: '' });
});

// A session error leaves nothing to watch: the record on stdout as any
// other line, one line on stderr that says why, and status 1, at once.
const noSession = process.platform === 'linux'
  ? 'no Wi-Fi session: no nl80211 Wi-Fi stack was found on this machine (try --simulate)'
  : `no Wi-Fi session: the Wi-Fi service${process.platform === 'win32' ? ' (WLAN AutoConfig)' : ''} is not running`;
const sessionErrors = [
  // Without the controller (and without a Wi-Fi stack) no session opens.
  { name: 'no Wi-Fi stack or service', args: [], message: 'wlan open handle error', explanation: noSession,
    skip: hasWifiStack && 'this machine has a Wi-Fi stack' },
  { name: 'no Wi-Fi stack or service, --json', args: ['--json'], message: 'wlan open handle error',
    explanation: noSession, skip: hasWifiStack && 'this machine has a Wi-Fi stack' },
  // Waiting for more lines changes nothing.
  { name: 'no Wi-Fi stack or service, --count 5', args: ['--count', '5'], message: 'wlan open handle error',
    explanation: noSession, skip: hasWifiStack && 'this machine has a Wi-Fi stack' },
  // The session opens on the simulated service, which refuses to register it.
  { name: 'registration refused', nodeArgs: simDriven, env: { WLAN_WATCH_CLI_SIM: 'refuse' }, args: [],
    message: 'wlan rigister notification error',
    explanation: 'no Wi-Fi notifications: the Wi-Fi service refused the registration' },
];

for (const { name, nodeArgs = [], env, args, message, explanation, skip } of sessionErrors) {
  test(`session error (${name}): the record, one line that says why, status 1`, { skip }, () => {
    // A watcher that waits on instead of ending is killed and fails here.
    const result = runNode([...nodeArgs, bin, ...args], { env, timeout: 30000 });
    assert.equal(result.signal, null, 'ended by itself');
    assert.equal(result.status, 1, result.stderr);
    assert.equal(result.stderr, `wlan-watch: ${explanation}\n`);
    if (args.includes('--json')) {
      const { time, ...rest } = JSON.parse(result.stdout);
      assert.deepEqual(rest, { error: message });
      assertTimes([time]);
    } else {
      assert.match(result.stdout, new RegExp(`^\\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z error: ${message}\\n$`));
    }
  });
}

test('a module that cannot be loaded: one line, no stack, status 1', (t) => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-cli-'));
  t.after(() => fs.rmSync(empty, { recursive: true, force: true }));
  for (const args of [[], ['--simulate']]) {
    const result = runNode([bin, ...args], { env: { WLAN_WATCH_BUILD_DIR: empty } });
    assert.equal(result.status, 1, args.join(' '));
    assert.equal(result.stdout, '');
    assert.match(result.stderr, /^wlan-watch: /);
    assert.doesNotMatch(result.stderr, /^\s+at /m, 'no stack trace');
    assert.ok(result.stderr.includes(empty), `names where it looked: ${result.stderr}`);
  }
});

test('bad options exit with status 2; --help exits 0 and lists the statuses', () => {
  for (const args of [['--bogus'], ['--cycles', '2'], ['--simulate', '--cycles', '0'], ['--count', 'x']]) {
    const bad = runNode([bin, ...args]);
    assert.equal(bad.status, 2, args.join(' '));
    assert.match(bad.stderr, /^wlan-watch: .*\n\nUsage: wlan-watch/);
  }

  const help = runNode([bin, '--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage: wlan-watch/);
  const statuses = help.stdout.slice(help.stdout.indexOf('Exit status:')).match(/^ {2}\d\b/gm);
  assert.deepEqual(statuses.map(Number), [0, 1, 2]);
});
