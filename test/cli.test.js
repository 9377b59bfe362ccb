'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const { once } = require('events');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, target, buildDir, hasWifiStack, runNode } = require('./helpers');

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

// Every option that takes a value takes it as the next argument or after "=".
const optionForms = [
  { args: ['--count', '3'], flood: true, codes: Array(3).fill(cycle[0]) },
  { args: ['--count=3'], flood: true, codes: Array(3).fill(cycle[0]) },
  { args: ['--simulate', '--cycles=1'], codes: cycle },
  { args: ['--simulate', '--cycles=1', '--count=2'], codes: cycle.slice(0, 2) },
];

for (const { args, flood, codes } of optionForms) {
  test(`${args.join(' ')}: ${codes.length} lines${flood ? ', also when more calls arrive in the same turn' : ''}`, () => {
    const result = flood
      ? runNode([...simDriven, bin, ...args], { env: { WLAN_WATCH_CLI_SIM: 'flood' } })
      : runNode([bin, ...args]);
    assert.deepEqual(lines(result).map((line) => line.split(' ')[1]), codes);
  });
}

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
  // Under --simulate the session is the simulated service's: no hint to try it.
  { name: 'open refused under --simulate', nodeArgs: simDriven, env: { WLAN_WATCH_CLI_SIM: 'no-open' },
    args: ['--simulate'], message: 'wlan open handle error',
    explanation: 'no Wi-Fi session: the simulated Wi-Fi service refused to open one' },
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

// The loaders' errors name their module already: the command's own prefix
// is not doubled, and what was looked for is named.
const loadFailures = [
  { name: 'no module', args: [], keep: () => false, line: /^wlan-watch: no native module for /,
    names: `${target}.node` },
  { name: 'no module, --simulate', args: ['--simulate'], keep: () => false,
    line: /^wlan-watch: --simulate: no native module for /, names: `${target}.node` },
  // The module is there, the controller of the simulated service is not.
  { name: 'no controller, --simulate', args: ['--simulate'], keep: (file) => file !== `sim-${target}.node`,
    line: /^wlan-watch: --simulate: (the simulated Wi-Fi service is not available|on Windows)/,
    names: `sim-${target}.node` },
];

for (const { name, args, keep, line, names } of loadFailures) {
  test(`cannot load (${name}): one line with one prefix, no stack, status 1`, (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-cli-'));
    t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
    for (const entry of fs.readdirSync(buildDir, { withFileTypes: true })) {
      if (entry.isFile() && keep(entry.name)) fs.copyFileSync(path.join(buildDir, entry.name), path.join(dir, entry.name));
    }
    const result = runNode([bin, ...args], { env: { WLAN_WATCH_BUILD_DIR: dir } });
    assert.equal(result.status, 1, result.stderr);
    assert.equal(result.stdout, '');
    assert.match(result.stderr, line);
    assert.equal(result.stderr.split('\n').length, 2, `one line: ${result.stderr}`);
    assert.doesNotMatch(result.stderr, /^wlan-watch\S*: .*wlan-watch\S*: /, 'one prefix');
    assert.ok(result.stderr.includes(path.join(dir, names)), `names where it looked: ${result.stderr}`);
  });
}

const usageLine = (text) => text.match(/^Usage: (wlan-watch .*)$/m)[1];

const badOptions = [
  ['--bogus'], ['--cycles', '2'], ['--cycles=2'], ['--simulate', '--cycles', '0'], ['--simulate', '--cycles=0'],
  ['--count', 'x'], ['--count=x'], ['--count='], ['--count'], ['--count=2.5'], ['--json=1'], ['--simulate=yes'],
  ['--help=1'],
];

test('bad options exit with status 2 and the usage; --help exits 0 and lists the statuses', () => {
  const help = runNode([bin, '--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage: wlan-watch/);
  const statuses = help.stdout.slice(help.stdout.indexOf('Exit status:')).match(/^ {2}\d\b/gm);
  assert.deepEqual(statuses.map(Number), [0, 1, 2]);

  for (const args of badOptions) {
    const bad = runNode([bin, ...args]);
    assert.equal(bad.status, 2, args.join(' '));
    assert.match(bad.stderr, /^wlan-watch: .*\n\nUsage: wlan-watch/, args.join(' '));
    assert.equal(bad.stdout, '');
  }
});

test('the README shows the usage line that --help prints', () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('## The command-line watcher'));
  const shown = section.match(/^```\n(wlan-watch .*)\n```$/m);
  assert.ok(shown, 'the README has a usage block');
  assert.equal(shown[1], usageLine(runNode([bin, '--help']).stdout));
});
