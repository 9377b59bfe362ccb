'use strict';
// The simulated service as a Native Wifi client sees it, through the
// registration probe: its interfaces (enumeration, queries, aliases), the
// notifications each wlan-watch/sim change reports with their payloads laid
// out as Windows lays them out, the reason texts, the controller's argument
// checks, settle(), and the cases that need a process of their own
// (WLAN_WATCH_SIMULATE, a background burst's count, injected failures).
const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, target, buildDir, hasWifiStack, runNode, runFixture, lastJson } = require('./helpers');

const skip = process.platform === 'win32' && 'the probe is built on Linux only';
const sim = skip ? null : require(`${root}/sim`);
const probe = skip ? null : require(path.join(buildDir, 'test', 'registration_probe.node'));

const ACM = 0x8;
const MSM = 0x10;
const DEFAULT_ID = '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab';
const OTHER_ID = '11111111-2222-3333-4444-555555555555';
const DEFAULT_BSSID = '02:00:00:00:01:00';
const CONNECTED = 1;
const DISCONNECTED = 4;
const ERROR_INVALID_PARAMETER = 87;
const ERROR_NOT_ENOUGH_MEMORY = 8;
const ERROR_NOT_FOUND = 1168;
const ERROR_INVALID_STATE = 5023;
const CURRENT_CONNECTION = 7;
const INTERFACE_STATE = 6;
const RADIO_STATE = 4;
const ASSOCIATION_FAILURE = 0x38002;
const DRIVER_DISCONNECTED = 0x3800b;
const ROAMING_FAILURE = 0x38008;
const ERROR_ACCESS_DENIED = 5;
const ERROR_INVALID_HANDLE = 6;
const ERROR_SERVICE_NOT_ACTIVE = 1062;
const ERROR_REMOTE_SESSION_LIMIT_EXCEEDED = 1220;
const RPC_S_SERVER_UNAVAILABLE = 1722;
// DOT11_RADIO_STATE
const ON = 1;
const OFF = 2;

// Microsoft's layouts, decoded here by their documented offsets rather
// than by the stand-in's header, so that a layout fault shows.
const utf16z = (bytes, offset, units) => {
  const text = bytes.subarray(offset, offset + units * 2).toString('utf16le');
  const end = text.indexOf('\0');
  return end < 0 ? text : text.slice(0, end);
};
const mac = (bytes, offset) => [...bytes.subarray(offset, offset + 6)].map((b) => b.toString(16).padStart(2, '0')).join(':');
const ssidAt = (bytes, offset) => bytes.subarray(offset + 4, offset + 4 + bytes.readUInt32LE(offset)).toString('hex');

// WLAN_CONNECTION_NOTIFICATION_DATA: mode, WCHAR strProfileName[256],
// DOT11_SSID (ULONG + 32 bytes), bss type, bSecurityEnabled,
// wlanReasonCode, dwFlags, WCHAR strProfileXml[1]; 572 bytes.
function connectionData(bytes) {
  assert.equal(bytes.length, 572, 'WLAN_CONNECTION_NOTIFICATION_DATA size');
  return {
    mode: bytes.readUInt32LE(0),
    profile: utf16z(bytes, 4, 256),
    ssid: ssidAt(bytes, 516),
    bssType: bytes.readUInt32LE(552),
    reason: bytes.readUInt32LE(560),
  };
}

// WLAN_MSM_NOTIFICATION_DATA: mode, profile, DOT11_SSID, bss type,
// dot11MacAddr[6] (then padding), bSecurityEnabled, bFirstPeer, bLastPeer,
// wlanReasonCode; 580 bytes.
function msmData(bytes) {
  assert.equal(bytes.length, 580, 'WLAN_MSM_NOTIFICATION_DATA size');
  return {
    profile: utf16z(bytes, 4, 256),
    ssid: ssidAt(bytes, 516),
    bssid: mac(bytes, 556),
    reason: bytes.readUInt32LE(576),
  };
}

// WLAN_PHY_RADIO_STATE: dwPhyIndex, software and hardware DOT11_RADIO_STATE.
function radioData(bytes, offset = 0) {
  return { phy: bytes.readUInt32LE(offset), software: bytes.readUInt32LE(offset + 4), hardware: bytes.readUInt32LE(offset + 8) };
}

function decode({ source, code, guid, data }) {
  const event = { source, code, guid };
  if (data.length === 0) return event;
  if (source === ACM && code === 8) return { ...event, reason: data.readUInt32LE(0), size: data.length };
  if (source === MSM && code === 7) {
    assert.equal(data.length, 12, 'WLAN_PHY_RADIO_STATE size');
    return { ...event, ...radioData(data) };
  }
  return { ...event, ...(source === MSM ? msmData(data) : connectionData(data)) };
}

function registered(sources = ACM | MSM) {
  const { id } = probe.open();
  assert.equal(probe.register(id, sources, false).result, 0);
  return id;
}

const hex = (text) => Buffer.from(text).toString('hex');

describe('interfaces', { skip }, () => {
  beforeEach(() => sim.reset());

  test('the service starts with one disconnected interface, "Wi-Fi"', () => {
    const id = registered();
    assert.deepEqual(probe.enumInterfaces(id), {
      result: 0,
      interfaces: [{ guid: DEFAULT_ID, description: 'Simulated Wi-Fi adapter', state: DISCONNECTED }],
    });
    assert.deepEqual(probe.alias(DEFAULT_ID, 256), { luidResult: 0, result: 0, alias: 'Wi-Fi', overrun: false });
    assert.equal(probe.query(id, DEFAULT_ID, CURRENT_CONNECTION).result, ERROR_INVALID_STATE, 'not connected');
    const state = probe.query(id, DEFAULT_ID, INTERFACE_STATE);
    assert.equal(state.result, 0);
    assert.equal(state.bytes.readUInt32LE(0), DISCONNECTED);
  });

  test('the current connection: SSID, BSSID and profile as connected, until disconnected', () => {
    const id = registered();
    sim.connect({ ssid: 'home', bssid: '02:00:00:00:02:0A', profile: 'Home profile' });
    const { result, size, bytes, valueType } = probe.query(id, DEFAULT_ID, CURRENT_CONNECTION);
    assert.equal(result, 0);
    // WLAN_CONNECTION_ATTRIBUTES: isState, mode, strProfileName[256], then
    // WLAN_ASSOCIATION_ATTRIBUTES at 520 (DOT11_SSID, bss type, BSSID at
    // 560, ...), WLAN_SECURITY_ATTRIBUTES; 604 bytes.
    assert.equal(size, 604);
    assert.equal(bytes.length, size);
    assert.equal(bytes.readUInt32LE(0), CONNECTED);
    assert.equal(utf16z(bytes, 8, 256), 'Home profile');
    assert.equal(ssidAt(bytes, 520), hex('home'));
    assert.equal(mac(bytes, 560), '02:00:00:00:02:0a');
    assert.equal(valueType, 0, 'wlan_opcode_value_type_query_only');
    assert.equal(probe.enumInterfaces(id).interfaces[0].state, CONNECTED);
    sim.disconnect();
    assert.equal(probe.query(id, DEFAULT_ID, CURRENT_CONNECTION).result, ERROR_INVALID_STATE);
  });

  test('added and removed interfaces; lookups by an unknown GUID fail', () => {
    const id = registered();
    assert.equal(sim.addInterface({ id: OTHER_ID.toUpperCase(), name: 'wlan1', description: 'USB stick' }), OTHER_ID);
    const generated = sim.addInterface();
    assert.match(generated, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.deepEqual(probe.enumInterfaces(id).interfaces.map((i) => [i.guid, i.description]), [
      [DEFAULT_ID, 'Simulated Wi-Fi adapter'],
      [OTHER_ID, 'USB stick'],
      [generated, 'Simulated Wi-Fi adapter'],
    ]);
    assert.equal(probe.alias(OTHER_ID, 256).alias, 'wlan1');
    assert.equal(probe.alias(generated, 256).alias, 'Wi-Fi 2', 'named as Windows names a second adapter');
    sim.removeInterface('wlan1');
    assert.deepEqual(probe.enumInterfaces(id).interfaces.map((i) => i.guid), [DEFAULT_ID, generated]);
    assert.equal(probe.alias(OTHER_ID, 256).luidResult, ERROR_INVALID_PARAMETER);
    assert.equal(probe.query(id, OTHER_ID, INTERFACE_STATE).result, ERROR_NOT_FOUND);
    sim.removeInterface();
    sim.removeInterface();
    assert.deepEqual(probe.enumInterfaces(id), { result: 0, interfaces: [] });
    assert.throws(() => sim.scan(), { code: 'ERROR_NOT_FOUND', errno: ERROR_NOT_FOUND });
  });

  test('an alias is written whole with its NUL, or not at all', () => {
    registered();
    assert.deepEqual(probe.alias(DEFAULT_ID, 6), { luidResult: 0, result: 0, alias: 'Wi-Fi', overrun: false });
    assert.deepEqual(probe.alias(DEFAULT_ID, 5), { luidResult: 0, result: ERROR_NOT_ENOUGH_MEMORY, overrun: false });
  });

  test('resetState: back to the default interface, disconnected, with handles and registrations kept', () => {
    const id = registered();
    sim.addInterface({ id: OTHER_ID, name: 'wlan1' });
    sim.connect({ ssid: 'home' });
    sim.setOpenResult(5);
    const before = sim.stats();
    sim.resetState();
    assert.deepEqual(probe.enumInterfaces(id).interfaces, [
      { guid: DEFAULT_ID, description: 'Simulated Wi-Fi adapter', state: DISCONNECTED },
    ]);
    assert.equal(probe.open().result, 0, 'the open result is back to success');
    assert.deepEqual({ ...sim.stats(), openHandles: before.openHandles }, before, 'registrations and counters stay');
    const calls = probe.stats(id).calls;
    sim.scan();
    assert.equal(probe.stats(id).calls, calls + 1, 'the registration still reports');
  });
});

describe('what each change reports', { skip }, () => {
  beforeEach(() => sim.reset());

  const network = { ssid: hex('home'), profile: 'home' };
  const connected = (reason = 0) => ({ source: ACM, guid: DEFAULT_ID, mode: 0, bssType: 1, ...network, reason });
  const associated = (bssid = DEFAULT_BSSID, reason = 0) => ({ source: MSM, guid: DEFAULT_ID, ...network, bssid, reason });
  // [what, setup, change, expected records]
  const cases = [
    ['connect', () => {}, () => sim.connect({ ssid: 'home', profile: 'home' }), [
      { code: 9, ...connected() },
      { code: 1, ...associated() },
      { code: 2, ...associated() },
      { code: 4, ...associated() },
      { code: 10, ...connected() },
    ]],
    ['a failed connect: no MSM connected, the failure as connection_complete\'s reason', () => {},
      () => sim.connect({ ssid: 'home', profile: 'home', reason: ASSOCIATION_FAILURE }), [
        { code: 9, ...connected() },
        { code: 1, ...associated() },
        { code: 10, ...connected(ASSOCIATION_FAILURE) },
      ]],
    ['disconnect, with the connection\'s network; the reason in MSM\'s alone, ACM\'s is success',
      () => sim.connect({ ssid: 'home', profile: 'home', bssid: '02:00:00:00:02:00' }),
      () => sim.disconnect({ reason: 0x7f010003 }), [
        { code: 10, ...associated('02:00:00:00:02:00', 0x7f010003) },
        { code: 21, ...connected() },
      ]],
    ['roam: the old BSSID, then the new', () => sim.connect({ ssid: 'home', profile: 'home' }),
      () => sim.roam({ bssid: Buffer.from([2, 0, 0, 0, 3, 0]) }), [
        { code: 5, ...associated() },
        { code: 6, ...associated('02:00:00:00:03:00') },
      ]],
    ['scan', () => {}, () => sim.scan(), [{ source: ACM, code: 7, guid: DEFAULT_ID }]],
    ['a failed scan, with a WLAN_REASON_CODE as its payload', () => {}, () => sim.scan({ failReason: 0x2800a }), [
      { source: ACM, code: 8, guid: DEFAULT_ID, reason: 0x2800a, size: 4 },
    ]],
    ['an interface added', () => {}, () => sim.addInterface({ id: OTHER_ID }), [
      { source: ACM, code: 13, guid: OTHER_ID },
    ]],
    ['a connection after failed attempts: each an MSM associating and an ACM attempt_fail, whose reason is success', () => {},
      () => sim.connect({ ssid: 'home', profile: 'home', failedAttempts: 2 }), [
        { code: 9, ...connected() },
        { code: 1, ...associated() },
        { code: 11, ...connected() },
        { code: 1, ...associated() },
        { code: 11, ...connected() },
        { code: 1, ...associated() },
        { code: 2, ...associated() },
        { code: 4, ...associated() },
        { code: 10, ...connected() },
      ]],
    ['a connection that fails after a failed attempt: the reason in connection_complete alone', () => {},
      () => sim.connect({ ssid: 'home', profile: 'home', failedAttempts: 1, reason: ASSOCIATION_FAILURE }), [
        { code: 9, ...connected() },
        { code: 1, ...associated() },
        { code: 11, ...connected() },
        { code: 1, ...associated() },
        { code: 10, ...connected(ASSOCIATION_FAILURE) },
      ]],
    ['a failed roam: roaming_end with the reason, then the connection is lost', () => sim.connect({ ssid: 'home', profile: 'home' }),
      () => sim.roam({ bssid: '02:00:00:00:03:00', reason: ROAMING_FAILURE }), [
        { code: 5, ...associated() },
        { code: 6, ...associated('02:00:00:00:03:00', ROAMING_FAILURE) },
        { code: 10, ...associated(DEFAULT_BSSID, ROAMING_FAILURE) },
        { code: 21, ...connected() },
      ]],
    ['the radio switched off while connected: radio_state_change, then the connection is lost', () => sim.connect({ ssid: 'home', profile: 'home' }),
      () => sim.setRadio({ software: 'off' }), [
        { source: MSM, code: 7, guid: DEFAULT_ID, phy: 0, software: OFF, hardware: ON },
        { code: 10, ...associated(DEFAULT_BSSID, DRIVER_DISCONNECTED) },
        { code: 21, ...connected() },
      ]],
    ['the hardware switch on again: radio_state_change alone; a switch left as it was reports nothing',
      () => sim.setRadio({ hardware: 'off', software: 'off' }),
      () => { sim.setRadio({ hardware: 'on' }); sim.setRadio({ hardware: 'on' }); sim.setRadio({ software: 'on' }); }, [
        { source: MSM, code: 7, guid: DEFAULT_ID, phy: 0, software: OFF, hardware: ON },
        { source: MSM, code: 7, guid: DEFAULT_ID, phy: 0, software: ON, hardware: ON },
      ]],
    ['an interface removed while connected: disconnected first', () => sim.connect({ ssid: 'home', profile: 'home' }),
      () => sim.removeInterface(DEFAULT_ID), [
        { code: 10, ...associated(DEFAULT_BSSID, DRIVER_DISCONNECTED) },
        { code: 21, ...connected() },
        { source: ACM, code: 14, guid: DEFAULT_ID },
      ]],
  ];
  for (const [what, setup, change, expected] of cases) {
    test(what, () => {
      setup();
      const id = registered();
      change();
      assert.deepEqual(probe.records(id).map(decode), expected);
    });
  }

  test('a registration gets only the sources it asked for, every change in order', () => {
    const acm = registered(ACM);
    const both = registered();
    sim.connect({ ssid: 'a' });
    sim.roam({ bssid: '02:00:00:00:03:00' });
    sim.disconnect();
    assert.deepEqual(probe.records(acm).map((r) => r.code), [9, 10, 21]);
    assert.deepEqual(probe.records(both).map((r) => `${r.source}:${r.code}`),
      ['8:9', '16:1', '16:2', '16:4', '8:10', '16:5', '16:6', '16:10', '8:21']);
  });

  test('SSID bytes that are not UTF-8, and 32 of them, arrive exactly', () => {
    const id = registered(ACM);
    const raw = Buffer.from([0xff, 0xfe, 0x00, 0x80]);
    sim.connect({ ssid: raw, interface: 'Wi-Fi' });
    sim.disconnect({ interface: DEFAULT_ID });
    const longest = Buffer.alloc(32, 0x41);
    sim.connect({ ssid: longest });
    const ssids = probe.records(id).map((r) => connectionData(r.data).ssid);
    assert.deepEqual(ssids, [raw, raw, raw, longest, longest].map((b) => b.toString('hex')));
  });

  test('changes of another interface carry its GUID; the first stays as it is', () => {
    sim.addInterface({ id: OTHER_ID, name: 'wlan1' });
    const id = registered(ACM);
    sim.connect({ ssid: 'x', interface: 'wlan1' });
    sim.scan({ interface: OTHER_ID });
    assert.deepEqual(probe.records(id).map((r) => r.guid), [OTHER_ID, OTHER_ID, OTHER_ID]);
    assert.deepEqual(probe.enumInterfaces(id).interfaces.map((i) => i.state), [DISCONNECTED, CONNECTED]);
  });

  test('each change returns once every callback call it made has returned', () => {
    const ids = [registered(), registered(), registered()];
    sim.connect({ ssid: 'x' });
    assert.deepEqual(ids.map((id) => probe.stats(id).calls), [5, 5, 5]);
  });
});

describe('what Windows documents of consent, the radio, the handle cap and the service stopping', { skip }, () => {
  beforeEach(() => sim.reset());
  const SERVICE = 0x80000000; // standin_service.h
  const ALL = 0xffff;

  test('without location consent: registrations with the MSM source and the connection query are refused, the rest works', () => {
    sim.connect({ ssid: 'home' });
    const { id } = probe.open();
    sim.setLocationConsent(false);
    assert.deepEqual([MSM, ACM | MSM, ALL, ACM].map((sources) => probe.register(id, sources, false).result),
      [ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0]);
    assert.equal(probe.query(id, DEFAULT_ID, CURRENT_CONNECTION).result, ERROR_ACCESS_DENIED);
    assert.equal(probe.query(id, DEFAULT_ID, INTERFACE_STATE).result, 0);
    assert.equal(probe.enumInterfaces(id).interfaces[0].state, CONNECTED);
  });

  test('consent given again: the same calls succeed; reset() and resetState() give it back too', () => {
    for (const restore of [() => sim.setLocationConsent(true), () => sim.resetState(), () => sim.reset()]) {
      sim.setLocationConsent(false);
      restore();
      const { id } = probe.open();
      assert.equal(probe.register(id, ACM | MSM, false).result, 0, restore.toString());
    }
  });

  test('the radio: queried as WLAN_RADIO_STATE, one PHY with both switches', () => {
    const { id } = probe.open();
    sim.setRadio({ hardware: 'off' });
    const { result, size, bytes } = probe.query(id, DEFAULT_ID, RADIO_STATE);
    assert.equal(result, 0);
    // dwNumberOfPhys, then WLAN_PHY_RADIO_STATE PhyRadioState[64].
    assert.equal(size, 4 + 64 * 12);
    assert.equal(bytes.readUInt32LE(0), 1);
    assert.deepEqual(radioData(bytes, 4), { phy: 0, software: ON, hardware: OFF });
    assert.throws(() => sim.connect({ ssid: 'home' }), { code: 'ERROR_INVALID_STATE', message: /radio is off/ });
  });

  test('the handle cap: the open past it fails, a closed handle makes room, Infinity lifts it', () => {
    sim.setHandleLimit(2);
    const first = probe.open();
    assert.equal(probe.open().result, 0);
    assert.equal(probe.open().result, ERROR_REMOTE_SESSION_LIMIT_EXCEEDED);
    assert.equal(probe.close(first.id), 0);
    assert.equal(probe.open().result, 0);
    assert.equal(probe.open().result, ERROR_REMOTE_SESSION_LIMIT_EXCEEDED);
    sim.setHandleLimit(Infinity);
    assert.equal(probe.open().result, 0);
    sim.setHandleLimit(0);
    assert.equal(probe.open().result, ERROR_REMOTE_SESSION_LIMIT_EXCEEDED);
  });

  test('the service stopped: each registration told once, whatever its mask; opens fail, old handles give RPC errors, then invalid', () => {
    const acm = registered(ACM);
    const msm = registered(MSM);
    const idle = probe.open().id;
    sim.stopService();
    sim.stopService();
    const loss = { source: SERVICE, code: 1, guid: '00000000-0000-0000-0000-000000000000' };
    assert.deepEqual(probe.records(acm).map(decode), [loss]);
    assert.deepEqual(probe.records(msm).map(decode), [loss]);
    assert.deepEqual(probe.records(idle), []);
    assert.deepEqual(sim.stats(), { openHandles: 0, registrations: 0, callbacks: 2 });
    const calls = (id) => [probe.register(id, ACM, false).result, probe.enumInterfaces(id).result,
      probe.query(id, DEFAULT_ID, INTERFACE_STATE).result, probe.close(id)];
    assert.equal(probe.open().result, ERROR_SERVICE_NOT_ACTIVE);
    assert.deepEqual(calls(acm), Array(4).fill(RPC_S_SERVER_UNAVAILABLE));
    assert.equal(sim.notify(ACM, 7), 0, 'nothing is left to call');
    sim.startService();
    assert.deepEqual(calls(idle), Array(4).fill(ERROR_INVALID_HANDLE));
    const fresh = registered(ACM);
    sim.scan();
    assert.deepEqual(probe.records(fresh).map((r) => r.code), [7]);
  });

  test('the service stopped untold, as on Windows: no registration hears of it, and the old handles fail as after a told stop', () => {
    const acm = registered(ACM);
    sim.stopService({ tell: false });
    assert.deepEqual(probe.records(acm), []);
    assert.deepEqual(sim.stats(), { openHandles: 0, registrations: 0, callbacks: 0 });
    assert.deepEqual([probe.enumInterfaces(acm).result, probe.open().result], [RPC_S_SERVER_UNAVAILABLE, ERROR_SERVICE_NOT_ACTIVE]);
    sim.startService();
    assert.equal(probe.enumInterfaces(acm).result, ERROR_INVALID_HANDLE);
  });

  const refused = [
    ['a consent that is not a boolean', () => sim.setLocationConsent(0), TypeError, 'ERR_INVALID_ARG_TYPE',
      /^The "given" argument must be of type boolean\. Received type number \(0\)$/],
    ['a negative handle limit', () => sim.setHandleLimit(-1), RangeError, 'ERR_OUT_OF_RANGE',
      /^The value of "limit" is out of range\. It must be >= 0 && <= 4294967294\. Received -1$/],
    ['a handle limit of 2^32 - 1, which means none', () => sim.setHandleLimit(2 ** 32 - 1), RangeError, 'ERR_OUT_OF_RANGE',
      /"limit" is out of range/],
    ['setRadio without options', () => sim.setRadio(), TypeError, 'ERR_INVALID_ARG_TYPE',
      /^The "options" argument must be of type object\. Received undefined$/],
    ['a radio switch that is a boolean', () => sim.setRadio({ software: false }), TypeError, 'ERR_INVALID_ARG_TYPE',
      /^The "options\.software" property must be "on" or "off"\. Received type boolean \(false\)$/],
    ['a radio switch inherited', () => sim.setRadio({ hardware: 'toString' }), TypeError, 'ERR_INVALID_ARG_TYPE',
      /"options\.hardware" property must be "on" or "off"/],
    ['failed attempts past 64', () => sim.connect({ ssid: 'a', failedAttempts: 65 }), RangeError, 'ERR_OUT_OF_RANGE',
      /^The value of "options\.failedAttempts" is out of range\. It must be >= 0 && <= 64\. Received 65$/],
    ['a roam reason that is a string', () => sim.roam({ bssid: DEFAULT_BSSID, reason: '1' }), TypeError, 'ERR_INVALID_ARG_TYPE',
      /"options\.reason" property must be of type number/],
    ['a stop\'s tell that is not a boolean', () => sim.stopService({ tell: 0 }), TypeError, 'ERR_INVALID_ARG_TYPE',
      /^The "options\.tell" property must be of type boolean\. Received type number \(0\)$/],
  ];
  for (const [what, call, constructor, code, message] of refused) {
    test(`${what}: ${constructor.name} ${code}, and nothing changes`, () => {
      const id = registered();
      assert.throws(call, { constructor, code, message });
      assert.deepEqual(probe.records(id), []);
      assert.equal(probe.open().result, 0);
    });
  }

  test('reset(): a restart, which tells every registration as stopService() does', () => {
    const id = registered(ACM);
    sim.reset();
    assert.deepEqual(probe.records(id).map((r) => [r.source, r.code]), [[SERVICE, 1]]);
    assert.equal(probe.close(id), ERROR_INVALID_HANDLE);
    assert.equal(probe.open().result, 0);
  });
});

describe('replay', { skip }, () => {
  beforeEach(() => sim.reset());
  const fixture = (name) => path.join(__dirname, 'fixtures', 'replay', name);
  const lines = (name) => require('fs').readFileSync(fixture(name), 'utf8').trim().split('\n').map((l) => JSON.parse(l));

  test('a recording reaches each registration byte for byte, in order, by its source mask', () => {
    const acm = registered(ACM);
    const both = registered();
    const recorded = lines('session.jsonl').filter((l) => l.service === undefined);
    const calls = sim.replay(fixture('session.jsonl'));
    assert.equal(calls, recorded.length + recorded.filter((l) => l.source === ACM).length);
    const raw = (r) => ({ source: r.source, code: r.code, interface: r.guid, payload: r.data.toString('hex') });
    const plain = ({ source, code, interface: id, payload }) => ({ source, code, interface: id, payload });
    // The recording's service stop ends each registration with the loss.
    const loss = { source: 0x80000000, code: 1, interface: '00000000-0000-0000-0000-000000000000', payload: '' };
    assert.deepEqual(probe.records(both).map(raw), [...recorded.map(plain), loss]);
    assert.deepEqual(probe.records(acm).map(raw), [...recorded.filter((l) => l.source === ACM).map(plain), loss]);
    assert.equal(probe.open().result, 0, 'the recording ends with the service started again');
  });

  test('a documented sequence replayed gives what the simulator makes of it: the wrong key, twice', () => {
    const replayed = registered();
    sim.replay(lines('wrong-key.jsonl').map((l) => JSON.stringify(l)));
    const live = registered();
    sim.connect({ ssid: 'home', profile: 'home', failedAttempts: 2, reason: 0x2800d });
    const records = (id) => probe.records(id).map(decode);
    // The first registration saw the replay, then the live connection too.
    assert.deepEqual(records(replayed), [...records(live), ...records(live)]);
    assert.deepEqual(records(live).map((r) => r.code), [9, 1, 11, 1, 11, 1, 10]);
  });

  test('objects as lines, an interface given for all, and empty lines skipped', () => {
    sim.addInterface({ id: OTHER_ID, name: 'wlan1' });
    const id = registered(ACM);
    sim.replay([{ source: ACM, code: 7, interface: DEFAULT_ID }, '', ' ', { source: ACM, code: 8, payload: '0a800200' }],
      { interface: 'wlan1' });
    assert.deepEqual(probe.records(id).map(decode), [
      { source: ACM, code: 7, guid: OTHER_ID },
      { source: ACM, code: 8, guid: OTHER_ID, reason: 0x2800a, size: 4 },
    ]);
  });

  test('a bad line reports nothing and names its line', () => {
    const id = registered(ACM);
    const good = JSON.stringify({ source: ACM, code: 7 });
    const cases = [
      [[good, '{"source": 8,'], SyntaxError, /^replay line 2: /],
      [[good, '[8, 7]'], TypeError, /^The "replay line 2" argument must be of type object/],
      [[good, good, '{"source": 8, "code": -1}'], RangeError, /^The value of "replay line 3: code" is out of range/],
      [[good, '{"source": 8, "code": 7, "payload": "abc"}'], TypeError, /^The "replay line 2: payload" argument must be a string of hex digit pairs/],
      [[good, '{"source": 8, "code": 7, "interface": "Wi-Fi"}'], TypeError, /^The "replay line 2: interface" argument must be a GUID string or null/],
      [['{"service": "paused"}'], TypeError, /^The "replay line 1: service" argument must be "stopped" or "started"/],
      [42, TypeError, /^The "input" argument must be of type string or an instance of Array/],
    ];
    for (const [input, constructor, message] of cases) {
      assert.throws(() => sim.replay(input), { constructor, message }, JSON.stringify(input));
    }
    assert.deepEqual(probe.records(id), []);
    assert.throws(() => sim.replay(fixture('no-such-file.jsonl')), { code: 'ENOENT' });
  });
});

describe('reason texts', { skip }, () => {
  // [code, expected text (a RegExp where it names a number)]
  const texts = [
    [0, 'The operation succeeded.'],
    [ASSOCIATION_FAILURE, 'The association failed.'],
    [0x2800b, 'The network is not available.'],
    [DRIVER_DISCONNECTED, 'The driver disconnected.'],
    // IEEE 802.11 reason 3, sent by the peer; status 17; byPeer does not change the text
    [0x7f000003, 'Deauthenticated because sending station is leaving (or has left)'],
    [0x7f010003, 'Deauthenticated because sending station is leaving (or has left)'],
    [0x7f020011, 'Association denied because the access point is unable to handle more stations'],
    [0x7f00fff0, 'IEEE 802.11 reason code 65520'],
    [0x7f02fff0, 'IEEE 802.11 status code 65520'],
    [0x12345, 'Unknown reason code 0x00012345.'],
  ];
  for (const [code, text] of texts) {
    test(`0x${code.toString(16)}: ${text}`, () => {
      assert.deepEqual(probe.reasonText(code, 512), { result: 0, text, overrun: false });
    });
  }

  test('cut to the buffer, NUL included; a buffer of 0 is refused', () => {
    assert.deepEqual(probe.reasonText(0, 4), { result: 0, text: 'The', overrun: false });
    assert.deepEqual(probe.reasonText(0, 1), { result: 0, text: '', overrun: false });
    assert.deepEqual(probe.reasonText(0, 0), { result: ERROR_INVALID_PARAMETER, overrun: false });
  });
});

describe('arguments of the sim calls', { skip }, () => {
  beforeEach(() => sim.reset());

  // Node's argument errors: a TypeError for the wrong type, a RangeError
  // for a number or length outside its range.
  const type = (message) => ({ constructor: TypeError, code: 'ERR_INVALID_ARG_TYPE', message });
  const range = (message) => ({ constructor: RangeError, code: 'ERR_OUT_OF_RANGE', message });
  const refused = [
    ['connect without options', () => sim.connect(),
      type('The "options" argument must be of type object. Received undefined')],
    ['connect with an unknown option', () => sim.connect({ ssid: 'a', channel: 6 }),
      type(/^The property 'options.channel' is not an option. Received type number \(6\)/)],
    ['an empty SSID', () => sim.connect({ ssid: '' }),
      range('The value of "options.ssid" is out of range. It must be 1 to 32 bytes long. Received 0 bytes')],
    ['an SSID of 33 bytes', () => sim.connect({ ssid: Buffer.alloc(33) }), range(/"options.ssid" .* Received 33 bytes$/)],
    ['an SSID of 33 bytes in UTF-8', () => sim.connect({ ssid: 'é'.repeat(17) }), range(/"options.ssid" .* Received 34 bytes$/)],
    ['an SSID that is a number', () => sim.connect({ ssid: 5 }),
      type('The "options.ssid" property must be of type string or an instance of Buffer or Uint8Array. ' +
        'Received type number (5)')],
    ['a BSSID of 5 bytes', () => sim.connect({ ssid: 'a', bssid: Buffer.alloc(5) }),
      type(/^The "options.bssid" property must be a MAC address .* Received an instance of Buffer$/)],
    ['a BSSID without separators', () => sim.connect({ ssid: 'a', bssid: '020000000100' }),
      type(/"options.bssid" property must be .* Received type string \('020000000100'\)$/)],
    ['a profile with NUL', () => sim.connect({ ssid: 'a', profile: 'a\0b' }),
      type(/^The "options.profile" property must be of type string without NUL/)],
    ['a profile of 256 characters', () => sim.connect({ ssid: 'a', profile: 'p'.repeat(256) }),
      range('The value of "options.profile.length" is out of range. It must be >= 0 && <= 255. Received 256')],
    ['a negative reason', () => sim.connect({ ssid: 'a', reason: -1 }),
      range('The value of "options.reason" is out of range. It must be >= 0 && <= 4294967295. Received -1')],
    ['a reason that is a string', () => sim.disconnect({ reason: '3' }),
      type('The "options.reason" property must be of type number. Received type string (\'3\')')],
    ['an interface that is a number', () => sim.scan({ interface: 1 }),
      type(/^The "options.interface" property must be a non-empty string \(an interface id or name\)\. Received type number/)],
    ['an empty interface', () => sim.scan({ interface: '' }), type(/"options.interface" property must be a non-empty/)],
    ['a fail reason above 32 bits', () => sim.scan({ failReason: 2 ** 32 }),
      range(/^The value of "options.failReason" is out of range.* Received 4294967296$/)],
    ['roam without a BSSID', () => sim.roam({}), type(/"options.bssid" property must be a MAC address.* Received undefined$/)],
    ['an id that is not a GUID', () => sim.addInterface({ id: 'wlan0' }),
      type(/^The "options.id" property must be a GUID string/)],
    ['an empty name', () => sim.addInterface({ name: '' }),
      range('The value of "options.name.length" is out of range. It must be >= 1 && <= 255. Received 0')],
    ['options that are an array', () => sim.disconnect([]),
      type('The "options" argument must be of type object. Received an instance of Array')],
    ['removeInterface with an object', () => sim.removeInterface({}),
      type(/^The "interface" argument must be a non-empty string .* Received an instance of Object$/)],
  ];
  for (const [what, call, error] of refused) {
    test(`${what}: ${error.constructor.name} ${error.code}`, () => {
      registered();
      const before = sim.stats().callbacks;
      assert.throws(call, error);
      assert.equal(sim.stats().callbacks, before, 'nothing was reported');
    });
  }

  const states = [
    ['disconnect while disconnected', () => sim.disconnect(), 'ERROR_INVALID_STATE', /disconnect: the interface is not connected/],
    ['roam while disconnected', () => sim.roam({ bssid: DEFAULT_BSSID }), 'ERROR_INVALID_STATE', /not connected/],
    ['connect while connected', () => { sim.connect({ ssid: 'a' }); sim.connect({ ssid: 'b' }); }, 'ERROR_INVALID_STATE', /connected already/],
    ['an unknown interface name', () => sim.scan({ interface: 'wlan9' }), 'ERROR_NOT_FOUND', /no simulated interface named "wlan9"/],
    ['an unknown interface id', () => sim.connect({ ssid: 'a', interface: OTHER_ID }), 'ERROR_NOT_FOUND', /no such interface/],
    ['a second interface with the same id', () => sim.addInterface({ id: DEFAULT_ID }), 'ERROR_ALREADY_EXISTS', /exists already/],
    ['a second interface with the same name', () => sim.addInterface({ name: 'Wi-Fi' }), 'ERROR_ALREADY_EXISTS', /exists already/],
  ];
  for (const [what, call, code, message] of states) {
    test(`${what}: ${code}`, () => {
      assert.throws(call, (err) => err instanceof Error && err.code === code && typeof err.errno === 'number' &&
        message.test(err.message));
    });
  }
});

// settle() runs wherever the controller does: under Wine too.
describe('settle', () => {
  const sim = require(`${root}/sim`);
  const PENDING = Symbol.for('wlan-watch.pending');

  test('waits, a turn at a time, until every registered count is 0', async () => {
    const queue = [1, 2, 3, 4, 5];
    const drained = [];
    const drain = () => setImmediate(() => {
      drained.push(queue.shift());
      if (queue.length > 0) drain();
    });
    const count = () => queue.length;
    globalThis[PENDING].push(count);
    try {
      drain();
      await sim.settle();
      assert.deepEqual(drained, [1, 2, 3, 4, 5]);
    } finally {
      globalThis[PENDING].splice(globalThis[PENDING].indexOf(count), 1);
    }
  });

  // The first module delivers a long queue over several turns (it yields
  // to the loop between batches): one turn is not enough, settle() is. Its
  // count is read from the module itself, so it holds wherever the module
  // was loaded: by require, by import, in a worker.
  for (const kind of ['CommonJS', 'ES module', 'worker']) {
    test(`${kind}: every call of a long queue has reached the first module's listener once it resolves`, () => {
      const { pathToFileURL } = require('url');
      const url = (file) => JSON.stringify(pathToFileURL(path.join(root, file)).href);
      const body = `
        let calls = 0;
        addEventListener(null, () => { calls++; });
        const reported = notify(8, 7, 20000);
        await new Promise(setImmediate);
        const afterOneTurn = calls;
        await settle();
        report({ reported, afterOneTurn, calls });`;
      const commonJs = `const { addEventListener } = require(${JSON.stringify(root)});
           const { notify, settle } = require(${JSON.stringify(path.join(root, 'sim'))});`;
      const printed = 'const report = (out) => { console.log(JSON.stringify(out)); process.exit(0); };';
      const sources = {
        'CommonJS': `${printed} ${commonJs} (async () => { ${body} })();`,
        'ES module': `import { addEventListener } from ${url('index.js')};
           import { notify, settle } from ${url('sim/index.js')};
           ${printed} ${body}`,
        // The main thread loads neither: the worker's module is the only one.
        'worker': `const { Worker } = require('worker_threads');
           const source = ${JSON.stringify(`const { parentPort } = require('worker_threads');
             const report = (out) => parentPort.postMessage(out);
             ${commonJs} (async () => { ${body} })();`)};
           new Worker(source, { eval: true }).on('message', (out) => {
             console.log(JSON.stringify(out));
             process.exit(0);
           });`,
      };
      const args = kind === 'ES module' ? ['--input-type=module', '-e', sources[kind]] : ['-e', sources[kind]];
      const { reported, afterOneTurn, calls } = lastJson(runNode(args));
      assert.equal(reported, 20000);
      assert.ok(afterOneTurn < 20000, 'the queue takes more than one turn (else this shows nothing)');
      assert.equal(calls, 20000);
    });
  }

  test('with nothing pending, still lets the turn already queued run', async () => {
    let ran = false;
    setImmediate(() => { ran = true; });
    await sim.settle();
    assert.equal(ran, true);
  });

  test('the controller reads the count of the module loaded from a path, and of no other file', () => {
    // In a process of its own: the listener installed stays.
    const script = `
      const path = require('path');
      const binding = require(${JSON.stringify(path.join(root, 'binding'))});
      const controller = binding.loadController();
      const probeFile = ${JSON.stringify(path.join(buildDir, 'test', 'symbol_probe.node'))};
      require(probeFile);
      const read = (file) => { try { return controller.queuedCalls(file); } catch (err) { return err.message; } };
      const out = { beforeLoading: read(binding.modulePath()) };
      require(${JSON.stringify(root)}).addEventListener(null, () => {});
      require(${JSON.stringify(path.join(root, 'sim'))}).notify(8, 7, 3);
      Object.assign(out, {
        loaded: read(binding.modulePath()),
        elsewhere: read(path.join(path.dirname(binding.modulePath()), 'none', ${JSON.stringify(`${target}.node`)})),
        withoutCount: read(path.toNamespacedPath(require.resolve(probeFile))),
      });
      console.log(JSON.stringify(out));
      process.exit(0);`;
    const result = runNode(['-e', script]);
    assert.equal(result.status, 0, result.stderr);
    const { withoutCount, ...counts } = lastJson(result);
    assert.deepEqual(counts, { beforeLoading: 0, loaded: 3, elsewhere: 0 });
    assert.match(withoutCount, /^settle: the module .*symbol_probe\.node exports no wlan_watch_queued_calls$/);
  });
});

describe('in a process of its own', { skip }, () => {
  const run = (scenario, env = {}) => {
    const child = runFixture('simulated-child.js', [scenario], { env, timeout: 60000 });
    assert.equal(child.signal, null, `${scenario}: ${child.signal}\n${child.stderr}`);
    assert.equal(child.status, 0, child.stderr);
    return lastJson(child);
  };

  test('WLAN_WATCH_SIMULATE=1: a session opened before wlan-watch/sim is loaded is simulated', () => {
    assert.deepEqual(run('simulate-env', { WLAN_WATCH_SIMULATE: '1' }), {
      calls: ['wlan_notification_acm_connection_complete'],
      reported: 1,
      stats: { openHandles: 1, registrations: 1, callbacks: 1 },
    });
  });

  test('without it, that session stays with the system\'s stack', { skip: hasWifiStack && 'this kernel has a Wi-Fi stack' }, () => {
    const { calls, stats } = run('simulate-env', { WLAN_WATCH_SIMULATE: '' });
    assert.deepEqual(calls, ['wlan open handle error']);
    assert.equal(stats.openHandles, 0);
  });

  test('stats().callbacks counts the calls of a background burst while it runs', () => {
    const { threads, before, counted, after } = run('background-count');
    // Counted once a call has returned: at most one call per thread was
    // started and not yet counted when the count was read.
    assert.ok(counted >= before - threads, `counted ${counted}, ${before} calls made before`);
    assert.ok(counted <= after, `counted ${counted}, ${after} calls made after`);
  });
});

describe('callback scopes', { skip }, () => {
  const slots = skip ? null : require(path.join(buildDir, 'test', 'callback_slots_probe.node'));

  test('a callback nested in another on its thread hides neither: the wait for the outer one lasts until it returns', () => {
    // Each round: a thread inside A's callback, with B's nested in it, and a
    // wait for A's callbacks that must not return before that thread has
    // left A (it did, every time, when the nested scope shared the slot).
    const rounds = Array.from({ length: 10 }, () => slots.nestedWaitReturnedInside());
    assert.deepEqual(rounds, Array(10).fill(false));
  });
});

const hooks = skip || (!probe.hooks && 'this build has no failure hooks (WLAN_WATCH_TEST_HOOKS)');
describe('failures inside the service', { skip: hooks }, () => {
  const run = (scenario) => {
    const child = runFixture('simulated-child.js', [scenario], { timeout: 60000 });
    assert.equal(child.signal, null, `${scenario} ended by ${child.signal}:\n${child.stderr}`);
    assert.equal(child.status, 0, child.stderr);
    return lastJson(child);
  };

  test('a burst thread that cannot start: the burst fails whole, the process goes on, the next one works', () => {
    assert.deepEqual(run('burst-thread-fails'), {
      results: [{ error: 'ERROR_NOT_ENOUGH_MEMORY' }, { error: 'ERROR_NOT_ENOUGH_MEMORY' }],
      callsAfterFailures: 0,
      next: 4000,
      total: 4000,
    });
  });

  test('the service\'s own threads: one that starts serves; none fails the call, and later calls start them', () => {
    assert.deepEqual(run('pool-thread-fails'), { withOne: 100, later: 100 });
    assert.deepEqual(run('pool-none-starts'), {
      none: 0,
      connect: { error: 'ERROR_NOT_ENOUGH_MEMORY' },
      state: DISCONNECTED,
      later: 100,
      calls: 100,
    });
  });

  test('queueing that fails part-way queues nothing, so no task outlives the call', () => {
    assert.deepEqual(run('queue-fails'), { failed: 0, callsAfterFailure: 4, later: 1000 });
  });

  test('a change that fails while its notifications are built is not made', () => {
    assert.deepEqual(run('change-allocation-fails'), {
      first: { error: 'ERROR_NOT_ENOUGH_MEMORY' },
      state: DISCONNECTED,
      records: 0,
      second: { value: null },
      stateAfter: CONNECTED,
      guid: DEFAULT_ID,
    });
  });
});
