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

// How records, the state at start and errors become lines (bin/lines.js).
const printed = require('../bin/lines');

const at = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
const atText = '2026-01-02T03:04:05.678Z';
const wifi = { id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', name: 'Wi-Fi', description: 'Simulated Wi-Fi adapter' };
const event = (fields) => ({
  type: 'wlan', kind: 'scan-complete', code: 'wlan_notification_acm_scan_complete', interface: wifi, ssid: null,
  ssidBytes: null, bssid: null, profile: null, reason: null, time: at, ...fields,
});
const home = { ssid: 'home', ssidBytes: Buffer.from('home'), bssid: '02:00:00:00:01:00', profile: 'home' };
const leaving = { code: 3, text: 'station is leaving', space: 'ieee80211', byPeer: true };

const recordLines = [
  { name: 'a scan: no network fields', record: event({}), text: `${atText} Wi-Fi scan-complete` },
  { name: 'a connection: SSID and BSSID, no word on its success',
    record: event({ kind: 'connected', ...home, reason: { code: 0, text: 'success', space: 'wlan', byPeer: null } }),
    text: `${atText} Wi-Fi connected "home" 02:00:00:00:01:00` },
  { name: 'a disconnection by the access point',
    record: event({ kind: 'disconnected', ...home, reason: leaving }),
    text: `${atText} Wi-Fi disconnected "home" 02:00:00:00:01:00 reason: station is leaving (ieee80211 3, by the access point)` },
  { name: 'a failed connection, a Windows reason',
    record: event({ kind: 'connect-failed', ...home, bssid: null,
      reason: { code: 163851, text: 'the network is not available', space: 'wlan', byPeer: null } }),
    text: `${atText} Wi-Fi connect-failed "home" reason: the network is not available (wlan 163851)` },
  { name: 'an adapter without a name: its id',
    record: event({ interface: { id: '00000000-0000-0000-0000-000000000000', name: null, description: null } }),
    text: `${atText} 00000000-0000-0000-0000-000000000000 scan-complete` },
  { name: 'an SSID that is not UTF-8: its bytes',
    record: event({ kind: 'roamed', ssidBytes: Buffer.from([0xc3, 0x28, 0x00]), bssid: '02:00:00:00:02:00' }),
    text: `${atText} Wi-Fi roamed 0xc32800 02:00:00:00:02:00` },
  { name: 'an empty SSID', record: event({ kind: 'connected', ssid: '', ssidBytes: Buffer.alloc(0) }),
    text: `${atText} Wi-Fi connected ""` },
  // Terminal control sequences from the air or the OS stay text.
  { name: 'control characters in the SSID, the adapter name and the reason',
    record: event({ kind: 'disconnected', ssid: '\x1b[2J"x"\u009b', ssidBytes: Buffer.from('\x1b[2J"x"\u009b'),
      interface: { ...wifi, name: 'Wi\x07Fi' }, reason: { ...leaving, text: 'gone\r', byPeer: false } }),
    text: `${atText} Wi\\u0007Fi disconnected "\\u001b[2J\\"x\\"\\u009b" reason: gone\\u000d (ieee80211 3, local)` },
];

test('records as text: time, adapter, kind, SSID, BSSID, reason', () => {
  for (const { name, record, text } of recordLines) assert.equal(printed.record(record, false), text, name);
});

test('records as JSON: the record itself, ssidBytes in hex, one line each', () => {
  for (const { name, record } of recordLines) {
    const line = printed.record(record, true);
    assert.doesNotMatch(line, /[\p{Cc}]/u, `${name}: no control characters, not even a newline`);
    const bytes = record.ssidBytes === null ? null : record.ssidBytes.toString('hex');
    const parsed = JSON.parse(line);
    assert.deepEqual(parsed, { ...record, ssidBytes: bytes }, name);
    assert.deepEqual(Object.keys(parsed), Object.keys(record), `${name}: the record's keys, in order`);
  }
});

test('the state at start: a text line per adapter, one JSON line of its own type', () => {
  const connected = { ...wifi, state: 'connected', ssid: 'home', bssid: '02:00:00:00:01:00', profile: 'home' };
  const spare = { ...wifi, id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ac', name: 'Wi-Fi 2', state: 'disconnected',
    ssid: null, bssid: null, profile: null };
  assert.deepEqual(printed.state([connected, spare], at, false),
    [`${atText} Wi-Fi is connected "home" 02:00:00:00:01:00`, `${atText} Wi-Fi 2 is disconnected`]);
  assert.deepEqual(printed.state([], at, false), [`${atText} no Wi-Fi adapter`]);
  for (const list of [[connected, spare], []]) {
    const json = printed.state(list, at, true);
    assert.equal(json.length, 1);
    const parsed = JSON.parse(json[0]);
    assert.deepEqual(parsed, { type: 'interfaces', time: at, interfaces: list });
    assert.notEqual(parsed.type, 'wlan', 'never taken for a record');
  }
});

test('errors: the message as text; code, errno and message as JSON', () => {
  const err = Object.assign(new Error('wlan open handle error'), { code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062 });
  assert.equal(printed.error(err, at, false), `${atText} error: wlan open handle error`);
  assert.deepEqual(JSON.parse(printed.error(err, at, true)),
    { type: 'error', time: at, code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062, message: 'wlan open handle error' });
  assert.deepEqual(JSON.parse(printed.error(new Error('lost'), at, true)),
    { type: 'error', time: at, code: null, errno: null, message: 'lost' });
});
