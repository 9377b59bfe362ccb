'use strict';
// What Windows documents beyond the three notifications, through the public
// API against the simulated service (on Linux, and under Wine with the
// stand-in in system32): the handle cap, location consent, connection
// attempts, failed roams, the radio, the service stopping, and recordings
// replayed; for addEventListener's listener and for watchers.
const { test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, turns, turnsUntil, exitWhenDone } = require('./helpers');

const sim = require(`${root}/sim`);
const { addEventListener } = require(root);
const { watch, interfaces } = require(`${root}/watch`);
exitWhenDone();

const SCAN = 'wlan_notification_acm_scan_complete';
const CONNECTED = 'wlan_notification_acm_connection_complete';
const DISCONNECTED = 'wlan_notification_acm_disconnected';
const fixture = (name) => path.join(__dirname, 'fixtures', 'replay', name);

function recorder() {
  const codes = [];
  return { fn: (err, event) => codes.push(err ? `error:${err.message}` : event.code), codes };
}

beforeEach(() => sim.reset());

test('the open past the handle cap gives the listener "wlan open handle error"; the session before still reports', async () => {
  sim.setHandleLimit(1);
  const first = recorder();
  addEventListener(null, first.fn);
  sim.scan();
  await sim.settle();
  const second = recorder();
  addEventListener(null, second.fn);
  sim.scan();
  await sim.settle();
  assert.deepEqual(first.codes, [SCAN]);
  // The first session stays open, and reports to the listener installed last.
  assert.deepEqual(second.codes, ['error:wlan open handle error', SCAN]);
  assert.equal(sim.stats().openHandles, 1);
});

test('without location consent the listener, registered for ACM alone, receives as before', async () => {
  sim.setLocationConsent(false);
  const listener = recorder();
  addEventListener(null, listener.fn);
  sim.connect({ ssid: 'home' });
  sim.disconnect();
  sim.scan();
  await sim.settle();
  assert.deepEqual(listener.codes, [CONNECTED, DISCONNECTED, SCAN]);
});

test('the service stopped: the listener hears no more and the process goes on; a listener installed after the restart receives', async () => {
  const before = recorder();
  addEventListener(null, before.fn);
  sim.stopService();
  assert.equal(sim.notify(8, 7), 0);
  const during = recorder();
  addEventListener(null, during.fn);
  sim.startService();
  sim.scan();
  const after = recorder();
  addEventListener(null, after.fn);
  sim.scan();
  await sim.settle();
  assert.deepEqual(before.codes, []);
  assert.deepEqual(during.codes, ['error:wlan open handle error']);
  assert.deepEqual(after.codes, [SCAN]);
});

test('what each documented sequence gives the listener, which takes ACM scan_complete, connection_complete and disconnected alone', async () => {
  // [what, change, the listener's codes]
  const cases = [
    ['a connection after two failed attempts', () => sim.connect({ ssid: 'home', failedAttempts: 2 }), [CONNECTED]],
    ['a connection that fails after an attempt', () => sim.connect({ ssid: 'home', failedAttempts: 1, reason: 0x2800d }),
      [CONNECTED]],
    ['a failed roam, which loses the connection', () => {
      sim.connect({ ssid: 'home' });
      sim.roam({ bssid: '02:00:00:00:03:00', reason: 0x38008 });
    }, [CONNECTED, DISCONNECTED]],
    ['the radio off while connected, then on', () => {
      sim.connect({ ssid: 'home' });
      sim.setRadio({ software: 'off' });
      sim.setRadio({ software: 'on' });
    }, [CONNECTED, DISCONNECTED]],
  ];
  for (const [what, change, expected] of cases) {
    sim.reset();
    const listener = recorder();
    addEventListener(null, listener.fn);
    change();
    await sim.settle();
    assert.deepEqual(listener.codes, expected, what);
  }
});

test('a replayed recording reaches the listener as the notifications it takes, in order', async () => {
  const listener = recorder();
  addEventListener(null, listener.fn);
  sim.replay(fixture('session.jsonl'));
  await sim.settle();
  // connect after a failed attempt, roam, failed roam and its disconnection,
  // connect, radio off and its disconnection, scan; then the service restarts.
  assert.deepEqual(listener.codes, [CONNECTED, DISCONNECTED, CONNECTED, DISCONNECTED, SCAN]);
});

// The watcher's records of the same sequences.
const ALIASES = process.platform !== 'win32';
const DEFAULT_INTERFACE = {
  id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', name: ALIASES ? 'Wi-Fi' : null, description: 'Simulated Wi-Fi adapter',
};
const KEY_MISMATCH = 0x2800d;
const ROAMING_FAILURE = 0x38008;
const DRIVER_DISCONNECTED = 0x3800b;

// Records and errors of a fresh watcher while `act` drives the service.
async function watched(act) {
  const watcher = watch();
  const seen = [];
  watcher.on('change', (record) => seen.push(record));
  watcher.on('error', (err) => seen.push(err));
  await act();
  await sim.settle();
  watcher.close();
  return seen;
}
// [kind, attempts, reason code, radio] of each record.
const brief = (record) => record instanceof Error ? [record.code, record.errno]
  : [record.kind, record.attempts, record.reason && record.reason.code, record.radio];

test('the watcher: one record per connection outcome, with the attempts that failed before it', async () => {
  const cases = [
    ['connected after two failed attempts', () => sim.connect({ ssid: 'home', failedAttempts: 2 }),
      [['connected', 2, 0, undefined]]],
    ['failed after one failed attempt, with the outcome\'s reason', () => sim.connect({ ssid: 'home', failedAttempts: 1, reason: KEY_MISMATCH }),
      [['connect-failed', 1, KEY_MISMATCH, undefined]]],
    ['connected at once', () => sim.connect({ ssid: 'home' }), [['connected', 0, 0, undefined]]],
  ];
  for (const [what, act, expected] of cases) {
    sim.reset();
    assert.deepEqual((await watched(act)).map(brief), expected, what);
  }
});

test('the watcher: a disconnection\'s reason is MSM\'s, a failed roam is no roam, the radio is a record before the disconnection it causes', async () => {
  const cases = [
    ['a disconnection', () => sim.disconnect({ reason: 0x38003 }), [['disconnected', undefined, 0x38003, undefined]]],
    ['a failed roam', () => sim.roam({ bssid: '02:00:00:00:03:00', reason: ROAMING_FAILURE }),
      [['disconnected', undefined, ROAMING_FAILURE, undefined]]],
    ['a roam', () => sim.roam({ bssid: '02:00:00:00:03:00' }), [['roamed', undefined, 0, undefined]]],
    ['the radio switched off', () => sim.setRadio({ software: 'off' }), [
      ['radio', undefined, null, { software: 'off', hardware: 'on' }],
      ['disconnected', undefined, DRIVER_DISCONNECTED, undefined],
    ]],
  ];
  for (const [what, act, expected] of cases) {
    sim.reset();
    sim.connect({ ssid: 'home' });
    assert.deepEqual((await watched(act)).map(brief), expected, what);
  }
});

test('the watcher\'s radio record: the adapter, both switches, no network', async () => {
  const [record] = await watched(() => sim.setRadio({ hardware: 'off' }));
  const { time, ...rest } = record;
  assert.equal(typeof time, 'number');
  assert.deepEqual(rest, {
    type: 'wlan', kind: 'radio', code: 'wlan_notification_msm_radio_state_change', interface: DEFAULT_INTERFACE,
    ssid: null, ssidBytes: null, bssid: null, profile: null, reason: null, radio: { software: 'on', hardware: 'off' },
  });
});

test('the service stopping: every watcher hears at once that the session is lost; a watch() while it is stopped fails to open', async () => {
  const watchers = [watch(), watch()];
  const seen = watchers.map((watcher) => {
    const events = [];
    watcher.on('error', (err) => events.push([err.code, err.errno, err.syscall]));
    watcher.on('close', () => events.push(['close']));
    return events;
  });
  sim.stopService();
  await sim.settle();
  await new Promise(setImmediate);
  // The service's notice, or the check of the second watcher's join where
  // that runs after the stop: either call met 1722 first.
  const call = seen[0][0][2];
  assert.ok(['WlanRegisterNotification', 'WlanEnumInterfaces'].includes(call), call);
  const lost = ['WLAN_WATCH_SESSION_LOST', 1722, call];
  assert.deepEqual(seen, [[lost, ['close']], [lost, ['close']]]);
  assert.deepEqual((await watched(() => {})).map(brief), [['WLAN_WATCH_OPEN_FAILED', 1062]]);
  sim.startService();
  assert.deepEqual((await watched(() => sim.scan())).map(brief), [['scan-complete', undefined, null, undefined]]);
});

test('the service stopping without a word, as on Windows: a watch() on the open session joins at once, and the probe off the JS thread tells every watcher, that one too', async () => {
  const watchers = [watch()];
  const seen = [[]];
  const follow = (watcher, events) => {
    watcher.on('error', (err) => events.push([err.code, err.errno, err.syscall]));
    watcher.on('close', () => events.push(['close']));
  };
  follow(watchers[0], seen[0]);
  sim.stopService({ tell: false });
  await sim.settle();
  await turns(2);
  const untold = seen[0].slice();
  // Until now no one noticed; the new watcher's start asks for the probe,
  // which finds the handle dead (the old one's calls fail with 1722).
  watchers.push(watch());
  seen.push([]);
  follow(watchers[1], seen[1]);
  assert.ok(await turnsUntil(() => seen.every((events) => events.length === 2)), JSON.stringify(seen));
  const lost = ['WLAN_WATCH_SESSION_LOST', 1722, 'WlanEnumInterfaces'];
  assert.deepEqual({ untold, seen }, { untold: [], seen: [[lost, ['close']], [lost, ['close']]] });
  // The next watch() opens a session of its own once the service runs again.
  sim.startService();
  assert.deepEqual((await watched(() => sim.scan())).map(brief), [['scan-complete', undefined, null, undefined]]);
  assert.equal(sim.stats().openHandles, 0);
});

test('a replayed recording drives a watcher through connect, failed attempts, roams, the radio and the service restart', async () => {
  const seen = await watched(() => sim.replay(fixture('session.jsonl')));
  assert.deepEqual(seen.map(brief), [
    ['connected', 1, 0, undefined],
    ['roamed', undefined, 0, undefined],
    ['disconnected', undefined, ROAMING_FAILURE, undefined],
    ['connected', 0, 0, undefined],
    ['radio', undefined, null, { software: 'off', hardware: 'on' }],
    ['disconnected', undefined, DRIVER_DISCONNECTED, undefined],
    ['radio', undefined, null, { software: 'on', hardware: 'on' }],
    ['scan-complete', undefined, null, undefined],
    ['WLAN_WATCH_SESSION_LOST', 1722],
  ]);
});

test('without location consent the watcher goes on with ACM alone: one warning, no BSSID, no false reason, interfaces() says what is withheld', async () => {
  sim.setLocationConsent(false);
  const watcher = watch();
  const warnings = [];
  const records = [];
  watcher.on('warning', (warning) => warnings.push(warning));
  watcher.on('change', (record) => records.push(record));
  watcher.on('error', (err) => records.push(err));
  sim.connect({ ssid: 'home', failedAttempts: 1 });
  sim.roam({ bssid: '02:00:00:00:03:00' });
  sim.disconnect({ reason: 0x38003 });
  sim.connect({ ssid: 'home' });
  await sim.settle();
  const listed = await interfaces();
  watcher.close();
  assert.equal(warnings.length, 1);
  assert.ok(warnings[0] instanceof Error);
  assert.equal(warnings[0].code, 'WLAN_WATCH_LOCATION_DENIED');
  assert.match(warnings[0].message, /Settings › Privacy & security › Location/);
  assert.deepEqual(records.map((r) => [r.kind, r.attempts, r.bssid, r.reason && r.reason.code]), [
    ['connected', 1, null, 0],
    ['disconnected', undefined, null, null],
    ['connected', 0, null, 0],
  ]);
  assert.deepEqual(listed.map(({ state, ssid, bssid, profile, withheld }) => ({ state, ssid, bssid, profile, withheld })),
    [{ state: 'connected', ssid: null, bssid: null, profile: null, withheld: 'location' }]);
});

test('with consent no warning, and interfaces() entries withhold nothing', async () => {
  sim.connect({ ssid: 'home' });
  const watcher = watch();
  const warnings = [];
  watcher.on('warning', (warning) => warnings.push(warning));
  sim.scan();
  await sim.settle();
  const listed = await interfaces();
  watcher.close();
  assert.deepEqual(warnings, []);
  assert.equal(listed[0].ssid, 'home');
  assert.equal('withheld' in listed[0], false);
});
