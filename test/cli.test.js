'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const { once } = require('events');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, target, buildDir, hasWifiStack, runNode, lastJson } = require('./helpers');

const bin = path.join(root, 'bin', 'wlan-watch.js');

// The watcher with the simulated service started beforehand (fixtures/cli-sim.js).
const simDriven = ['--require', path.join(__dirname, 'fixtures', 'cli-sim.js')];

// The simulated service's one adapter, and what a --simulate cycle reports
// about it (the fields that the command's steps set).
// On Windows its name is the alias that the system's IP helper gives, and
// that knows nothing of a simulated adapter: text lines name it by its id.
const adapter = { id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', name: process.platform === 'win32' ? null : 'Wi-Fi',
  description: 'Simulated Wi-Fi adapter' };
const shown = adapter.name ?? adapter.id;
const radioOn = { software: 'on', hardware: 'on' };
const idle = { ...adapter, state: 'disconnected', ssid: null, ssidBytes: null, bssid: null, profile: null, radio: radioOn };
const network = { ssid: 'wlan-watch', ssidBytes: Buffer.from('wlan-watch').toString('hex') };
// The simulated AP's reason, an IEEE 802.11 code as the stand-in carries it
// (bin/wlan-watch.js): decoded in non-Windows builds; a Windows build reads a
// WLAN_REASON_CODE as only that.
const windows = process.platform === 'win32';
const leftBy = windows ? { code: 0x7f010003, space: 'wlan', byPeer: null } : { code: 3, space: 'ieee80211', byPeer: true };
const leftByText = windows ? `wlan ${0x7f010003}` : 'ieee80211 3, by the access point';
const cycle = [
  { kind: 'scan-complete', ssid: null, ssidBytes: null, bssid: null, reason: null },
  { kind: 'connected', ...network, bssid: '02:00:00:00:01:00', profile: 'wlan-watch' },
  { kind: 'roamed', bssid: '02:00:00:00:02:00' },
  { kind: 'disconnected', ...network, bssid: '02:00:00:00:02:00', reason: leftBy },
];
// A raw notification of the service (fixtures' "flood"): no adapter of its own.
const zeroAdapter = { id: '00000000-0000-0000-0000-000000000000', name: null, description: null };

// The fields of `actual` that `expected` names, recursively.
function pick(actual, expected) {
  if (expected === null || typeof expected !== 'object' || actual === null || typeof actual !== 'object') return actual;
  return Object.fromEntries(Object.keys(expected).map((key) => [key, pick(actual[key], expected[key])]));
}

function output(result) {
  assert.equal(result.signal, null, 'ended by itself');
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim().split('\n');
}

const isoTime = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

function assertOrdered(times) {
  assert.deepEqual([...times].sort((a, b) => a - b), times, 'times in order');
}

test('--simulate --json: the state at start, a line of its own type, then each event\'s record, then it stops', () => {
  const [state, ...records] = output(runNode([bin, '--simulate', '--json', '--cycles', '2'])).map((l) => JSON.parse(l));
  assert.deepEqual(Object.keys(state), ['type', 'time', 'interfaces']);
  assert.deepEqual({ ...state, time: typeof state.time }, { type: 'interfaces', time: 'number', interfaces: [idle] });
  const expected = [...cycle, ...cycle].map((fields) => ({ type: 'wlan', interface: adapter, ...fields }));
  assert.deepEqual(records.map((record, i) => pick(record, expected[i] || {})), expected);
  for (const record of records) {
    // An outcome of a connection says too how many attempts failed before it.
    const outcome = record.kind === 'connected' || record.kind === 'connect-failed' ? ['attempts'] : [];
    assert.deepEqual(Object.keys(record),
      ['type', 'kind', 'code', 'interface', 'ssid', 'ssidBytes', 'bssid', 'profile', 'reason', 'time', ...outcome]);
    assert.equal(typeof record.time, 'number');
  }
  assert.equal(typeof records[3].reason.text, 'string');
  assertOrdered(records.map(({ time }) => time));
});

test('--simulate: the state, then the time, adapter, kind, SSID, BSSID and reason of each event', () => {
  const out = output(runNode([bin, '--simulate', '--cycles', '1']));
  const patterns = [
    ` ${shown} is disconnected$`,
    ` ${shown} scan-complete$`,
    ` ${shown} connected "wlan-watch" 02:00:00:00:01:00$`,
    ` ${shown} roamed ("wlan-watch" )?02:00:00:00:02:00$`,
    ` ${shown} disconnected "wlan-watch" 02:00:00:00:02:00 reason: .+ \\(${leftByText}\\)$`,
  ].map((pattern) => new RegExp(pattern));
  assert.equal(out.length, patterns.length, out.join('\n'));
  out.forEach((line, i) => assert.match(line, patterns[i]));
  const times = out.map((line) => line.split(' ')[0]);
  for (const time of times) assert.match(time, isoTime);
  assertOrdered(times.slice(1).map(Date.parse));
});

// --count counts events only, never the state; every option that takes a
// value takes it as the next argument or after "=".
const counted = [
  { args: ['--count', '3'], mode: 'flood', events: 3 },
  { args: ['--count=3'], mode: 'flood', events: 3 },
  { args: ['--count=3', '--json'], mode: 'flood', events: 3 },
  { args: ['--simulate', '--cycles=1'], events: 4 },
  { args: ['--simulate', '--cycles=1', '--count=2'], events: 2 },
  { args: ['--simulate', '--json', '--count', '1'], events: 1 },
];

for (const { args, mode, events } of counted) {
  const also = mode === 'flood' ? ', also when more arrive at once' : '';
  test(`${args.join(' ')}: the state, then ${events} event${events === 1 ? '' : 's'}${also}`, () => {
    const result = mode ? runNode([...simDriven, bin, ...args], { env: { WLAN_WATCH_CLI_SIM: mode } })
      : runNode([bin, ...args]);
    const [state, ...rest] = output(result);
    const kinds = mode === 'flood' ? Array(events).fill('scan-complete') : cycle.slice(0, events).map((e) => e.kind);
    if (args.includes('--json')) {
      assert.equal(JSON.parse(state).type, 'interfaces');
      assert.deepEqual(rest.map((line) => JSON.parse(line)).map(({ type, kind }) => ({ type, kind })),
        kinds.map((kind) => ({ type: 'wlan', kind })));
    } else {
      assert.ok(state.endsWith(` ${shown} is disconnected`), state);
      // The adapter of a raw notification is the zero GUID's, by its id.
      const name = mode === 'flood' ? zeroAdapter.id : shown;
      assert.deepEqual(rest.map((line) => line.split(' ').slice(1, 3).join(' ')), kinds.map((k) => `${name} ${k}`));
    }
  });
}

// A connection made before the command starts is in the state it prints,
// and only later events are counted.
test('the state at start names an existing connection', () => {
  const env = { WLAN_WATCH_CLI_SIM: 'connected' };
  const home = { ...adapter, state: 'connected', ssid: 'home', ssidBytes: Buffer.from('home').toString('hex'),
    bssid: '02:00:00:00:0a:00', profile: 'home', radio: radioOn };
  const [json, record] = output(runNode([...simDriven, bin, '--json', '--count', '1'], { env }))
    .map((line) => JSON.parse(line));
  assert.deepEqual(json.interfaces, [home]);
  assert.deepEqual(pick(record, { type: 0, kind: 0, interface: 0 }),
    { type: 'wlan', kind: 'scan-complete', interface: zeroAdapter });
  const [text] = output(runNode([...simDriven, bin, '--count', '1'], { env }));
  assert.ok(text.endsWith(` ${shown} is connected "home" 02:00:00:00:0a:00`), text);
});

test('without location consent it says which setting once, on stderr, and goes on: the connection withheld', () => {
  const result = runNode([...simDriven, bin, '--json', '--count', '1'], { env: { WLAN_WATCH_CLI_SIM: 'no-location' } });
  const [json, record] = output(result).map((line) => JSON.parse(line));
  assert.deepEqual(json.interfaces, [{ ...adapter, state: 'connected', ssid: null, ssidBytes: null, bssid: null,
    profile: null, radio: radioOn, withheld: 'location' }]);
  assert.equal(record.kind, 'scan-complete');
  assert.equal(result.stderr.match(/^wlan-watch: .*Settings › Privacy & security › Location/gm).length, 1, result.stderr);
});

test('a reader that closes the pipe after a line ends the watcher quietly, status 0', { timeout: 60000 }, async (t) => {
  const child = spawn(process.execPath, [bin, '--simulate'], { stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => child.kill());
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (text) => { stderr += text; });
  const exited = once(child, 'exit');
  const [first] = await once(child.stdout, 'data');
  assert.ok(String(first).includes(` ${shown} is disconnected\n`), String(first));
  child.stdout.destroy(); // the next line meets a closed pipe
  const [status, signal] = await exited;
  assert.deepEqual({ status, signal, stderr }, { status: 0, signal: null, stderr: '' });
});

// A session error leaves nothing to watch: the error on stdout as a line of
// its own, in the watcher's words, which say what to do; nothing else, and
// status 1, at once.
const noSession = process.platform === 'linux'
  ? /^wlan-watch\/watch: no nl80211 Wi-Fi stack: no Wi-Fi driver is loaded; to simulate one, set WLAN_WATCH_SIMULATE=1 .*\(WlanOpenHandle failed: ERROR_SERVICE_NOT_ACTIVE \(1062\)\)$/
  : /WlanOpenHandle failed/;
const noStack = hasWifiStack && 'this machine has a Wi-Fi stack';
const openFailed = { code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062, message: noSession };
const sessionErrors = [
  // Without the controller (and without a Wi-Fi stack) no session opens.
  { name: 'no Wi-Fi stack or service', args: [], error: openFailed, skip: noStack },
  { name: 'no Wi-Fi stack or service, --json', args: ['--json'], error: openFailed, skip: noStack },
  // Waiting for more events changes nothing.
  { name: 'no Wi-Fi stack or service, --count 5', args: ['--count', '5'], error: openFailed, skip: noStack },
  // Under --simulate the session is the simulated service's: no word of the
  // system's stack, and no hint to simulate.
  { name: 'open refused under --simulate', nodeArgs: simDriven, env: { WLAN_WATCH_CLI_SIM: 'no-open' },
    args: ['--simulate', '--json'],
    error: { ...openFailed, message: /^wlan-watch\/watch: WlanOpenHandle failed: ERROR_SERVICE_NOT_ACTIVE \(1062\)$/ } },
  // The session opens on the simulated service, which refuses to register
  // it; the state may come first, since it needs no registration.
  { name: 'registration refused', nodeArgs: simDriven, env: { WLAN_WATCH_CLI_SIM: 'refuse' }, args: ['--json'],
    error: { code: 'WLAN_WATCH_REGISTER_FAILED', errno: 5, message: /WlanRegisterNotification failed/ },
    stateFirst: true },
  { name: 'registration refused, text', nodeArgs: simDriven, env: { WLAN_WATCH_CLI_SIM: 'refuse' }, args: [],
    error: { message: /WlanRegisterNotification failed/ }, stateFirst: true },
];

for (const { name, nodeArgs = [], env, args, error, stateFirst, skip } of sessionErrors) {
  test(`session error (${name}): one line that says why and what to do, status 1`, { skip }, () => {
    // A watcher that waits on instead of ending is killed and fails here.
    const result = runNode([...nodeArgs, bin, ...args], { env, timeout: 30000 });
    assert.equal(result.signal, null, 'ended by itself');
    assert.equal(result.status, 1, result.stderr);
    assert.equal(result.stderr, '', 'no second wording');
    const out = result.stdout.trim().split('\n');
    if (stateFirst && out.length === 2) {
      assert.match(out[0], args.includes('--json') ? /^\{"type":"interfaces",/ : / is disconnected$/);
      out.shift();
    }
    assert.equal(out.length, 1, result.stdout);
    if (args.includes('--json')) {
      const { type, time, code, errno, message } = JSON.parse(out[0]);
      assert.deepEqual({ type, time: typeof time, code, errno }, { type: 'error', time: 'number', code: error.code,
        errno: error.errno });
      assert.match(message, error.message);
    } else {
      const [time, word, ...message] = out[0].split(' ');
      assert.match(time, isoTime);
      assert.equal(word, 'error:');
      assert.match(message.join(' '), error.message);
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
  // The module is there, the watcher's is not.
  { name: 'no watcher module', args: [], keep: (file) => file !== `watch-${target}.node`,
    line: /^wlan-watch: /, names: `watch-${target}.node` },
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
  ['--help=1'], ['--simulate', '--record'], ['--simulate', '--record='],
  // Linux has no Native Wifi notifications to record but the simulator's.
  ...(process.platform === 'win32' ? [] : [['--record', 'out.jsonl']]),
];

test('bad options: one line that says what was wrong, then where the options are, status 2; --help exits 0 and lists the statuses', () => {
  const help = runNode([bin, '--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage: wlan-watch/);
  const statuses = help.stdout.slice(help.stdout.indexOf('Exit status:')).match(/^ {2}\d\b/gm);
  assert.deepEqual(statuses.map(Number), [0, 1, 2]);

  for (const args of badOptions) {
    const bad = runNode([bin, ...args]);
    assert.equal(bad.status, 2, args.join(' '));
    assert.match(bad.stderr, /^wlan-watch: [^\n]+\nwlan-watch --help for the options\n$/, args.join(' '));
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

const radio = (software, hardware) => event({ kind: 'radio', code: 'wlan_notification_msm_radio_state_change',
  radio: { software, hardware } });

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
  { name: 'a radio switched off by software',
    record: radio('off', 'on'),
    text: `${atText} Wi-Fi radio off (software switch off)` },
  { name: 'a radio with both switches off',
    record: radio('off', 'off'),
    text: `${atText} Wi-Fi radio off (hardware and software switch off)` },
  { name: 'a radio switched on again',
    record: radio('on', 'on'),
    text: `${atText} Wi-Fi radio on` },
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
  const connected = { ...wifi, state: 'connected', ssid: 'home', ssidBytes: Buffer.from('home'),
    bssid: '02:00:00:00:01:00', profile: 'home' };
  const odd = { ...wifi, id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ac', name: 'Wi-Fi 2', state: 'associating',
    ssid: null, ssidBytes: Buffer.from([0xff]), bssid: null, profile: null };
  const spare = { ...odd, name: 'Wi-Fi 3', state: 'disconnected', ssidBytes: null };
  const off = { ...spare, name: 'Wi-Fi 4', radio: { software: 'on', hardware: 'off' } };
  assert.deepEqual(printed.state([{ ...connected, radio: radioOn }, odd, spare, off], at, false), [
    `${atText} Wi-Fi is connected "home" 02:00:00:00:01:00`, `${atText} Wi-Fi 2 is associating 0xff`,
    `${atText} Wi-Fi 3 is disconnected`, `${atText} Wi-Fi 4 is disconnected radio off (hardware switch off)`]);
  assert.deepEqual(printed.state([], at, false), [`${atText} no Wi-Fi adapter`]);
  const hex = (iface) => ({ ...iface, ssidBytes: iface.ssidBytes && iface.ssidBytes.toString('hex') });
  for (const list of [[connected, odd, spare], []]) {
    const json = printed.state(list, at, true);
    assert.equal(json.length, 1);
    const parsed = JSON.parse(json[0]);
    assert.deepEqual(parsed, { type: 'interfaces', time: at, interfaces: list.map(hex) });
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

test('--record FILE: every raw notification of the session as a JSON line, which replays into the same records', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-record-'));
  try {
    const file = path.join(dir, 'session.jsonl');
    const [, ...printed] = output(runNode([bin, '--simulate', '--json', '--cycles', '1', '--record', file]))
      .map((line) => JSON.parse(line));
    const recorded = fs.readFileSync(file, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    // scan; connect (ACM start, MSM associating, associated, connected, ACM
    // complete); roam (MSM start, end); disconnect (MSM, then ACM).
    assert.deepEqual(recorded.map(({ source, code }) => `${source}:${code}`),
      ['8:7', '8:9', '16:1', '16:2', '16:4', '8:10', '16:5', '16:6', '16:10', '8:21']);
    for (const line of recorded) {
      assert.deepEqual(Object.keys(line), ['time', 'source', 'code', 'interface', 'payload']);
      assert.equal(line.interface, adapter.id);
      assert.match(line.payload, /^([0-9a-f]{2})*$/);
    }
    assertOrdered(recorded.map(({ time }) => time));
    // Replayed in a process of its own, through a watcher: the records the
    // command printed, but for their times.
    const replayed = lastJson(runNode(['-e', `
      const sim = require(${JSON.stringify(path.join(root, 'sim'))});
      const { watch } = require(${JSON.stringify(path.join(root, 'watch'))});
      const records = [];
      const watcher = watch().on('change', (record) => records.push(record));
      sim.replay(${JSON.stringify(file)});
      sim.settle().then(() => { watcher.close(); console.log(JSON.stringify(records)); });`]));
    const timeless = ({ time, ...rest }) => rest;
    assert.deepEqual(replayed.map(timeless), printed.map(timeless).map((record) => ({ ...record,
      ssidBytes: record.ssidBytes === null ? null : { type: 'Buffer', data: [...Buffer.from(record.ssidBytes, 'hex')] } })));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
