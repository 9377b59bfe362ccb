'use strict';
// The watcher's records of what the simulated service reports as Windows
// does (connect, disconnect, roam, scan, adapters), the duplicate rule,
// filters by adapter, interfaces(), and the first module alongside.
const { test, describe, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { root, exitWhenDone } = require('./helpers');

const sim = require(`${root}/sim`);
const { watch, interfaces } = require(`${root}/watch`);
const { addEventListener } = require(root);
exitWhenDone();

// On Windows an adapter's alias comes from the system's IP helper, which
// knows no simulated adapter: the name is null there, never invented.
const ALIASES = process.platform !== 'win32';
const alias = (name) => (ALIASES ? name : null);
const DEFAULT_ID = '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab';
const DEFAULT_INTERFACE = { id: DEFAULT_ID, name: alias('Wi-Fi'), description: 'Simulated Wi-Fi adapter' };
const SECOND_ID = '0b6e7c1a-2f3d-4e5f-8a9b-c0d1e2f30405';
const AP1 = '02:00:00:00:01:00';
const AP2 = '02:00:00:00:02:00';
// A failure reason of Windows' own (WLAN_REASON_CODE_ASSOCIATION_FAILURE),
// and IEEE 802.11 ones as the stand-in carries them (standin_reason.h).
const WLAN_FAILURE = 0x00038002;
const ieee = (code, { byPeer = false, status = false } = {}) =>
  (0x7f000000 | (byPeer ? 0x10000 : 0) | (status ? 0x20000 : 0) | code) >>> 0;

beforeEach(() => sim.resetState());

// Records of a fresh watcher while `act` drives the service.
async function recordsOf(act, options) {
  const watcher = watch(options);
  const records = [];
  watcher.on('change', (record) => records.push(record));
  watcher.on('error', (err) => records.push(err));
  await act();
  await sim.settle();
  watcher.close();
  return records;
}

const base = {
  type: 'wlan', interface: DEFAULT_INTERFACE, ssid: null, ssidBytes: null, bssid: null, profile: null, reason: null,
};
// The reason without its text, which is the system's wording.
const plain = ({ time, reason, ...record }) => {
  assert.ok(Number.isInteger(time));
  if (reason === null) return { ...record, reason };
  assert.equal(typeof reason.text, 'string');
  assert.ok(reason.text.length > 0);
  const { text, ...rest } = reason;
  return { ...record, reason: rest };
};
const wlanReason = (code) => ({ code, space: 'wlan', byPeer: null });
// An IEEE 802.11 code as the stand-in carries it: decoded where the stand-in
// is the Native Wifi library (non-Windows builds); a Windows build reads a
// WLAN_REASON_CODE as only that, as Windows never sends the encoding.
const ieeeReason = (code, options = {}) => (process.platform === 'win32'
  ? wlanReason(ieee(code, options))
  : { code, space: 'ieee80211', byPeer: options.byPeer === true });
const home = { ssid: 'home', ssidBytes: Buffer.from('home'), profile: 'home profile' };
const connectHome = () => sim.connect({ ssid: 'home', bssid: AP1, profile: 'home profile' });

describe('the record of each kind', () => {
  const cases = [
    ['a scan', () => sim.scan(), [{ ...base, kind: 'scan-complete', code: 'wlan_notification_acm_scan_complete' }]],
    ['a failed scan', () => sim.scan({ failReason: WLAN_FAILURE }), [
      { ...base, kind: 'scan-failed', code: 'wlan_notification_acm_scan_fail', reason: wlanReason(WLAN_FAILURE) },
    ]],
    ['a connection', connectHome, [
      { ...base, ...home, kind: 'connected', code: 'wlan_notification_acm_connection_complete', attempts: 0, bssid: AP1,
        reason: wlanReason(0) },
    ]],
    ['a connection to an SSID that is not UTF-8', () => sim.connect({ ssid: Buffer.from([0x68, 0xff, 0xfe]), bssid: AP1 }), [
      { ...base, kind: 'connected', code: 'wlan_notification_acm_connection_complete', attempts: 0,
        ssidBytes: Buffer.from([0x68, 0xff, 0xfe]), bssid: AP1, reason: wlanReason(0) },
    ]],
    ['a refused connection (IEEE status, by the AP)',
      () => sim.connect({ ssid: 'home', reason: ieee(17, { byPeer: true, status: true }) }), [
        { ...base, kind: 'connect-failed', code: 'wlan_notification_acm_connection_complete', attempts: 0, ssid: 'home',
          ssidBytes: Buffer.from('home'), reason: ieeeReason(17, { byPeer: true, status: true }) },
      ]],
    ['a disconnection by the AP, IEEE reason', async () => {
      connectHome();
      sim.disconnect({ reason: ieee(3, { byPeer: true }) });
    }, [
      { ...base, ...home, kind: 'connected', code: 'wlan_notification_acm_connection_complete', attempts: 0, bssid: AP1,
        reason: wlanReason(0) },
      { ...base, ...home, kind: 'disconnected', code: 'wlan_notification_acm_disconnected', bssid: AP1,
        reason: ieeeReason(3, { byPeer: true }) },
    ]],
    ['a roam, then a local disconnection: the new BSSID in both', async () => {
      connectHome();
      sim.roam({ bssid: AP2 });
      sim.disconnect({ reason: ieee(8) });
    }, [
      { ...base, ...home, kind: 'connected', code: 'wlan_notification_acm_connection_complete', attempts: 0, bssid: AP1,
        reason: wlanReason(0) },
      { ...base, ...home, kind: 'roamed', code: 'wlan_notification_msm_roaming_end', bssid: AP2,
        reason: wlanReason(0) },
      { ...base, ...home, kind: 'disconnected', code: 'wlan_notification_acm_disconnected', bssid: AP2,
        reason: ieeeReason(8) },
    ]],
    ['an adapter that arrives, is used and leaves: named in every record, its removal too', async () => {
      sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2', description: 'USB adapter' });
      await sim.settle();
      sim.scan({ interface: 'Wi-Fi 2' });
      sim.removeInterface(SECOND_ID);
    }, [
      { ...base, kind: 'interface-added', code: 'wlan_notification_acm_interface_arrival' },
      { ...base, kind: 'scan-complete', code: 'wlan_notification_acm_scan_complete' },
      { ...base, kind: 'interface-removed', code: 'wlan_notification_acm_interface_removal' },
    ].map((record) => ({ ...record, interface: { id: SECOND_ID, name: alias('Wi-Fi 2'), description: 'USB adapter' } }))],
    // Adapters present when the session opened are known from the start.
    ['the adapter of the start, removed before any record is built: its removal names it',
      () => sim.removeInterface(), [
        { ...base, kind: 'interface-removed', code: 'wlan_notification_acm_interface_removal' },
      ]],
    // Otherwise names are looked up at the arrival, on the service's thread,
    // before its record is queued: one that has left before its records are
    // delivered is named in both as it was when it came.
    ['an adapter that leaves before its arrival is delivered: named as it came', async () => {
      sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2' });
      sim.removeInterface(SECOND_ID);
    }, [
      { ...base, kind: 'interface-added', code: 'wlan_notification_acm_interface_arrival' },
      { ...base, kind: 'interface-removed', code: 'wlan_notification_acm_interface_removal' },
    ].map((record) => ({ ...record, interface: { id: SECOND_ID, name: alias('Wi-Fi 2'), description: 'Simulated Wi-Fi adapter' } }))],
  ];
  for (const [what, act, expected] of cases) {
    test(what, async () => {
      const records = await recordsOf(act);
      assert.deepEqual(records.map(plain), expected);
    });
  }

  test('a BSSID from an earlier connection is not given to a failed attempt, which has none', async () => {
    const records = await recordsOf(async () => {
      connectHome();
      sim.disconnect();
      sim.connect({ ssid: 'cafe', bssid: AP2, reason: WLAN_FAILURE });
    });
    assert.deepEqual(records.map((record) => [record.kind, record.bssid]),
      [['connected', AP1], ['disconnected', AP1], ['connect-failed', null]]);
  });
});

describe('SSIDs as text: only valid UTF-8', () => {
  const ssids = [
    ['ASCII', [0x68, 0x6f, 0x6d, 0x65], 'home'],
    ['two- and three-byte forms', [0x63, 0x61, 0x66, 0xc3, 0xa9, 0xe2, 0x82, 0xac], 'café€'],
    ['a four-byte form', [0xf0, 0x9f, 0x93, 0xb6], '\u{1f4f6}'],
    ['the highest code point', [0xf4, 0x8f, 0xbf, 0xbf], '\u{10ffff}'],
    ['a lone continuation byte', [0x61, 0x80], null],
    ['an overlong two-byte NUL', [0xc0, 0x80], null],
    ['an overlong three-byte form', [0xe0, 0x80, 0xaf], null],
    ['a UTF-16 surrogate', [0xed, 0xa0, 0x80], null],
    ['past U+10FFFF', [0xf4, 0x90, 0x80, 0x80], null],
    ['a form cut short at the end', [0x61, 0xe2, 0x82], null],
    ['32 bytes, the most there are', Array(32).fill(0x41), 'A'.repeat(32)],
  ];
  for (const [what, bytes, text] of ssids) {
    test(`${what}: ssid ${text === null ? 'null' : 'the text'}, ssidBytes the bytes`, async () => {
      const [record] = await recordsOf(() => sim.connect({ ssid: Buffer.from(bytes) }));
      assert.equal(record.ssid, text);
      assert.deepEqual(record.ssidBytes, Buffer.from(bytes));
    });
  }
});

describe('ignoreDuplicates', () => {
  // Two identical failed scans, and what lies between them.
  const cases = [
    ['the same failed scan twice', [WLAN_FAILURE, WLAN_FAILURE], true, 1],
    ['the same failed scan twice, ignoreDuplicates: false', [WLAN_FAILURE, WLAN_FAILURE], false, 2],
    ['two failed scans with other reasons', [WLAN_FAILURE, ieee(1)], true, 2],
    ['two scans without payload', [0, 0], true, 2],
  ];
  for (const [what, reasons, ignoreDuplicates, count] of cases) {
    test(`${what}: ${count} record(s)`, async () => {
      const records = await recordsOf(() => reasons.forEach((failReason) => sim.scan({ failReason })),
        { ignoreDuplicates });
      assert.equal(records.length, count);
    });
  }

  test('per watcher: one that started after the first failure gets the second', async () => {
    let late;
    const lateRecords = [];
    const records = await recordsOf(() => {
      sim.scan({ failReason: WLAN_FAILURE });
      late = watch().on('change', (record) => lateRecords.push(record));
      sim.scan({ failReason: WLAN_FAILURE });
    });
    late.close();
    assert.equal(records.length, 1);
    assert.equal(lateRecords.length, 1);
  });
});

describe('one adapter', () => {
  const filters = [['its name', 'Wi-Fi 2'], ['its id', SECOND_ID], ['its id in capitals', SECOND_ID.toUpperCase()]];
  for (const [what, value] of filters) {
    const skip = what === 'its name' && !ALIASES && 'no aliases of simulated adapters on Windows';
    test(`by ${what}: that adapter's records only`, { skip }, async () => {
      sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2' });
      const records = await recordsOf(() => {
        sim.scan();
        sim.scan({ interface: SECOND_ID });
        sim.connect({ ssid: 'home', interface: SECOND_ID });
        sim.connect({ ssid: 'other' });
      }, { interface: value });
      assert.deepEqual(records.map((record) => [record.kind, record.interface.id, record.ssid]),
        [['scan-complete', SECOND_ID, null], ['connected', SECOND_ID, 'home']]);
    });
  }

  test('the filter keeps that adapter\'s records as an unfiltered watcher gets them: duplicates are judged over every adapter, as Windows does', async () => {
    sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2' });
    const all = watch();
    const fromAll = [];
    all.on('change', (record) => { if (record.interface.id === DEFAULT_ID) fromAll.push(record.kind); });
    try {
      // Identical failures on the first adapter, one on the second between them:
      // no two identical notifications in a row.
      const records = await recordsOf(() => {
        sim.scan({ failReason: WLAN_FAILURE });
        sim.scan({ interface: SECOND_ID, failReason: WLAN_FAILURE });
        sim.scan({ failReason: WLAN_FAILURE });
      }, { interface: DEFAULT_ID });
      assert.deepEqual(fromAll, ['scan-failed', 'scan-failed']);
      assert.deepEqual(records.map((record) => record.kind), fromAll);
    } finally {
      all.close();
    }
  });
});

describe('interfaces()', () => {
  const radioOn = { software: 'on', hardware: 'on' };
  test('the adapters as they are now: disconnected, then connected, then a second one', async () => {
    assert.deepEqual(await interfaces(), [{
      ...DEFAULT_INTERFACE, state: 'disconnected', ssid: null, ssidBytes: null, bssid: null, profile: null, radio: radioOn,
    }]);
    connectHome();
    sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2', description: 'USB adapter' });
    const now = await interfaces();
    const byId = (id) => now.find((adapter) => adapter.id === id);
    assert.equal(now.length, 2);
    assert.deepEqual(byId(DEFAULT_ID), { ...DEFAULT_INTERFACE, state: 'connected', ...home, bssid: AP1, radio: radioOn });
    assert.deepEqual(byId(SECOND_ID), { id: SECOND_ID, name: alias('Wi-Fi 2'), description: 'USB adapter',
      state: 'disconnected', ssid: null, ssidBytes: null, bssid: null, profile: null, radio: radioOn });
  });

  test('each adapter\'s radio switches, as wlan_intf_opcode_radio_state answers them', async () => {
    sim.addInterface({ id: SECOND_ID, name: 'Wi-Fi 2' });
    const radios = async () => Object.fromEntries((await interfaces()).map((adapter) => [adapter.id, adapter.radio]));
    const steps = [
      [() => sim.setRadio({ software: 'off' }), { [DEFAULT_ID]: { software: 'off', hardware: 'on' }, [SECOND_ID]: radioOn }],
      [() => sim.setRadio({ interface: SECOND_ID, hardware: 'off' }),
        { [DEFAULT_ID]: { software: 'off', hardware: 'on' }, [SECOND_ID]: { software: 'on', hardware: 'off' } }],
      [() => { sim.setRadio({ software: 'on' }); sim.setRadio({ interface: SECOND_ID, hardware: 'on' }); },
        { [DEFAULT_ID]: radioOn, [SECOND_ID]: radioOn }],
    ];
    for (const [change, expected] of steps) {
      change();
      assert.deepEqual(await radios(), expected, String(change));
    }
  });

  test('opens and closes a handle of its own', async () => {
    const before = sim.stats();
    await interfaces();
    assert.deepEqual(sim.stats(), { ...before, callbacks: sim.stats().callbacks });
  });
});

// Node-API delivers a thread-safe function's queue a thousand calls a
// turn: settle() has to wait for the watcher's count, not a turn.
test('settle() resolves once every record queued so far has reached the listeners', async () => {
  let records = 0;
  const watcher = watch().on('change', () => { records++; });
  const { calls } = sim.burst({ threads: 4, perThread: 5000, codes: [7] });
  await sim.settle();
  watcher.close();
  assert.equal(calls, 20000);
  assert.equal(records, 20000);
});

test('two watchers and addEventListener in one process: each receives every event exactly once', async () => {
  const codes = [];
  addEventListener(null, (error, event) => codes.push(error ? error.message : event.code));
  const first = [];
  const second = [];
  const a = watch().on('change', (record) => first.push(record.kind));
  const b = watch().on('change', (record) => second.push(record.kind));
  sim.scan();
  connectHome();
  sim.disconnect();
  sim.notify(8, 7);
  await sim.settle();
  a.close();
  b.close();
  const kinds = ['scan-complete', 'connected', 'disconnected', 'scan-complete'];
  assert.deepEqual(first, kinds);
  assert.deepEqual(second, kinds);
  assert.deepEqual(codes, ['wlan_notification_acm_scan_complete', 'wlan_notification_acm_connection_complete',
    'wlan_notification_acm_disconnected', 'wlan_notification_acm_scan_complete']);
});

describe('what a record is made of, once per environment', () => {
  test('more adapters than the record keeps the names of, in turn and twice: each record names its own', async () => {
    const ids = [DEFAULT_ID];
    for (let n = 2; n <= 6; n++) ids.push(sim.addInterface({ name: `Wi-Fi ${n}`, description: `adapter ${n}` }));
    const named = (id, i) => (i === 0 ? DEFAULT_INTERFACE
      : { id, name: alias(`Wi-Fi ${i + 1}`), description: `adapter ${i + 1}` });
    // Forwards, then backwards, then the first again: each kind of turn.
    const order = [0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0];
    const records = await recordsOf(() => order.forEach((i) => sim.scan({ interface: ids[i] })));
    assert.deepEqual(records.map((record) => record.interface), order.map((i) => named(ids[i], i)));
  });

  test('a radio record\'s switches', async () => {
    const records = await recordsOf(() => {
      sim.setRadio({ software: 'off' });
      sim.setRadio({ hardware: 'off', software: 'on' });
      sim.setRadio({ hardware: 'on' });
    });
    assert.deepEqual(records.map((record) => [record.kind, record.radio]), [
      ['radio', { software: 'off', hardware: 'on' }],
      ['radio', { software: 'on', hardware: 'off' }],
      ['radio', { software: 'on', hardware: 'on' }],
    ]);
  });
});
