'use strict';
// The Linux backend: the parser of what the kernel sends, fed with messages
// built here from the uapi constants, and which backend a listener reaches
// before and after the controller is loaded. The run against a real Wi-Fi
// stack is in test/vm.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { buildDir, hasWifiStack, runFixture, lastJson } = require('./helpers');

const linux = process.platform === 'linux';
const probe = linux ? require(path.join(buildDir, 'test', 'nl80211_probe.node')) : null;
const c = linux ? probe.constants : {};

// WLAN_WATCH_NL80211_SEEDS=<dir>: each datagram given to a parser is also
// written to <dir>/events or <dir>/family-reply, named by its hash; that is
// the fuzzers' seed corpus (.ci/fuzz).
const seeds = process.env.WLAN_WATCH_NL80211_SEEDS;
function recorded(kind, parser) {
  if (!seeds || !parser) return parser;
  const dir = path.join(seeds, kind);
  fs.mkdirSync(dir, { recursive: true });
  const write = (bytes) => {
    const name = crypto.createHash('sha1').update(bytes).digest('hex');
    fs.writeFileSync(path.join(dir, name), bytes);
  };
  return (input, ...rest) => {
    for (const bytes of [input].flat()) if (Buffer.isBuffer(bytes)) write(bytes);
    return parser(input, ...rest);
  };
}
const mapEvents = recorded('events', probe?.mapEvents);
const makeEvents = recorded('events', probe?.makeEvents);
const parseDumpPart = recorded('events', probe?.parseDumpPart);
const parseFamilyReply = recorded('family-reply', probe?.parseFamilyReply);
const parseMessages = recorded('events', probe?.parseMessages);

// Netlink speaks the host's byte order.
const LE = os.endianness() === 'LE';
const align4 = (n) => (n + 3) & ~3;
function u16(value) {
  const b = Buffer.alloc(2);
  LE ? b.writeUInt16LE(value) : b.writeUInt16BE(value);
  return b;
}
function u32(value) {
  const b = Buffer.alloc(4);
  LE ? b.writeUInt32LE(value) : b.writeUInt32BE(value);
  return b;
}
const i32 = (value) => u32(value >>> 0);
const str = (text) => Buffer.from(`${text}\0`);

// An attribute, padded to 4 bytes; `len` overrides the length field.
function attr(type, value, len = c.NLA_HDRLEN + value.length) {
  const b = Buffer.alloc(align4(c.NLA_HDRLEN + value.length));
  u16(len).copy(b, 0);
  u16(type).copy(b, 2);
  value.copy(b, c.NLA_HDRLEN);
  return b;
}
const nest = (type, ...attrs) => attr(type | c.NLA_F_NESTED, Buffer.concat(attrs));

function genl(cmd, ...attrs) {
  const header = Buffer.from([cmd, 1, 0, 0]);
  return Buffer.concat([header, Buffer.alloc(c.GENL_HDRLEN - header.length), ...attrs]);
}

// A netlink message, padded to 4 bytes; `len` overrides the length field.
function message(type, payload, { seq = 0, pid = 0, flags = 0, len } = {}) {
  const size = c.NLMSG_HDRLEN + payload.length;
  const b = Buffer.alloc(align4(size));
  u32(len ?? size).copy(b, 0);
  u16(type).copy(b, 4);
  u16(flags).copy(b, 6);
  u32(seq).copy(b, 8);
  u32(pid).copy(b, 12);
  payload.copy(b, c.NLMSG_HDRLEN);
  return b;
}

// The version-5 UUID of an interface's name, as docs/linux-nl80211.md
// defines the id.
function nameUuid(name) {
  const namespace = Buffer.from('7b0e3c529f1d4a8eb6c42d5f8e1a9c37', 'hex');
  const hash = crypto.createHash('sha1').update(Buffer.concat([namespace, Buffer.from(name)])).digest();
  hash[6] = (hash[6] & 0x0f) | 0x50;
  hash[8] = (hash[8] & 0x3f) | 0x80;
  const hex = hash.subarray(0, 16).toString('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const FAMILY = 0x1c;
const IFINDEX = 3;
// The system's names of its interfaces, as if_indextoname gives them.
const NAMES = { [IFINDEX]: 'wlan0', 4: 'wlan1' };
const event = (cmd, family = FAMILY) =>
  message(family, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(IFINDEX))));
const ACM = 8;
const MSM = 0x10;
const acmCodes = (records) => records.filter((r) => r.source === ACM).map((r) => r.code);
// The auto-configuration codes the reader reports for the datagram.
const parse = (...parts) => acmCodes(mapEvents([Buffer.concat(parts)], FAMILY, NAMES));

describe('nl80211 events', { skip: !linux && 'Linux only' }, () => {
  test('the four reported commands map to the auto-configuration codes; others to nothing', () => {
    const reported = [
      [c.NL80211_CMD_NEW_SCAN_RESULTS, 7],
      [c.NL80211_CMD_SCAN_ABORTED, 8],
      [c.NL80211_CMD_CONNECT, 10],
      [c.NL80211_CMD_DISCONNECT, 21],
    ];
    for (const [cmd, code] of reported) assert.deepEqual(parse(event(cmd)), [code], `command ${cmd}`);
    const others = [c.NL80211_CMD_TRIGGER_SCAN, c.NL80211_CMD_AUTHENTICATE, c.NL80211_CMD_ASSOCIATE,
      c.NL80211_CMD_DEAUTHENTICATE, c.NL80211_CMD_ROAM, c.NL80211_CMD_NEW_STATION, 0, 255];
    for (const cmd of others) assert.deepEqual(parse(event(cmd)), [], `command ${cmd}`);
  });

  test('several messages in one datagram come out in order, other families left out', () => {
    const codes = parse(
      event(c.NL80211_CMD_TRIGGER_SCAN),
      event(c.NL80211_CMD_NEW_SCAN_RESULTS),
      event(c.NL80211_CMD_DISCONNECT, FAMILY + 1),
      event(c.NL80211_CMD_CONNECT),
      message(c.NLMSG_DONE, genl(c.NL80211_CMD_CONNECT)),
      event(c.NL80211_CMD_DISCONNECT));
    assert.deepEqual(codes, [7, 10, 21]);
  });

  test('netlink\'s own message types never count as the family', () => {
    for (const type of [c.NLMSG_NOOP, c.NLMSG_ERROR, c.NLMSG_DONE]) {
      const bytes = message(type, genl(c.NL80211_CMD_CONNECT));
      assert.deepEqual(mapEvents([bytes], type, NAMES), [], `type ${type}`);
    }
  });

  test('truncated and malformed messages are skipped without reading past the end', () => {
    const good = event(c.NL80211_CMD_CONNECT);
    const setLength = (bytes, len) => {
      const copy = Buffer.from(bytes);
      u32(len).copy(copy, 0);
      return copy;
    };
    // A header whose payload is too short for the generic-netlink header:
    // skipped, and the next message is still found.
    const shortPayload = message(FAMILY, Buffer.from([c.NL80211_CMD_CONNECT, 1]));
    // Lengths that are not a multiple of 4, padded as the kernel pads.
    const oddLength = message(FAMILY, Buffer.concat([genl(c.NL80211_CMD_DISCONNECT), Buffer.from([1, 2, 3])]));
    const cases = [
      ['empty', Buffer.alloc(0), []],
      ['shorter than a header', good.subarray(0, c.NLMSG_HDRLEN - 1), []],
      ['header only, length says more', good.subarray(0, c.NLMSG_HDRLEN), []],
      ['cut inside the payload', good.subarray(0, good.length - 2), []],
      ['length 0', setLength(good, 0), []],
      ['length below the header', setLength(good, c.NLMSG_HDRLEN - 4), []],
      ['length past the datagram', setLength(good, good.length + 4), []],
      ['length 2^32 - 1', setLength(good, 0xffffffff), []],
      ['good, then cut', Buffer.concat([good, event(c.NL80211_CMD_DISCONNECT).subarray(0, 20)]), [10]],
      ['good, then a length that cannot be followed', Buffer.concat([good, setLength(good, 3), good]), [10]],
      ['payload shorter than the genl header, then good', Buffer.concat([shortPayload, good]), [10]],
      ['odd length, then good', Buffer.concat([oddLength, good]), [21, 10]],
      ['odd length, last and unpadded', oddLength.subarray(0, oddLength.length - 1), [21]],
    ];
    for (const [name, bytes, codes] of cases) assert.deepEqual(parse(bytes), codes, name);
  });
});

describe('nl80211 records: the interface, the link and the reason', { skip: !linux && 'Linux only' }, () => {
  const BSSID = '02:00:00:00:00:00';
  const OTHER = '02:00:00:00:02:00';
  const mac = (text) => Buffer.from(text.split(':').map((part) => parseInt(part, 16)));
  const SSID = Buffer.from('wlan-watch-vm');
  // The request's elements: the SSID element, then supported rates.
  const elements = (ssid) => Buffer.concat([Buffer.from([0, ssid.length]), ssid, Buffer.from([1, 2, 0x82, 0x84])]);
  const on = (cmd, ...attrs) => message(FAMILY, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(IFINDEX)), ...attrs));
  const flag = (type) => attr(type, Buffer.alloc(0));
  const connect = (...attrs) => on(c.NL80211_CMD_CONNECT, ...attrs);
  const connected = connect(attr(c.NL80211_ATTR_MAC, mac(BSSID)), attr(c.NL80211_ATTR_STATUS_CODE, u16(0)),
    attr(c.NL80211_ATTR_REQ_IE, elements(SSID)));
  const disconnect = (...attrs) => on(c.NL80211_CMD_DISCONNECT, ...attrs);
  const station = (name = 'wlan0', ifindex = IFINDEX) => ({ ifindex, name, iftype: c.NL80211_IFTYPE_STATION });
  const GUID = probe ? probe.interfaceGuid('wlan0') : '';
  const ZERO = '00000000-0000-0000-0000-000000000000';
  const IEEE = 0x7f000000;
  const BY_PEER = 0x10000;
  const STATUS = 0x20000;
  const ASSOCIATION_TIMEOUT = 0x38003;
  const UNKNOWN = 0x10001;
  const msm = (code, ssid, bssid, reason = 0) => ({ source: MSM, code, guid: GUID, payload: { ssid, bssid, reason } });
  const acm = (code, payload = null) => ({ source: ACM, code, guid: GUID, payload });
  const link = (ssid, reason = 0) => ({ ssid, reason, bssType: 1 });
  const none = Buffer.alloc(0);
  const NO_BSSID = '00:00:00:00:00:00';
  const run = (steps) => mapEvents(steps, FAMILY, NAMES).map(({ size, ...record }) => {
    // Every payload is as long as its layout says, and only a payload has a size.
    assert.equal(size > 0, record.payload !== null);
    return { ...record, payload: record.payload && { ...record.payload } };
  });

  test('each event gives the records Windows gives, in its order', () => {
    const cases = [
      ['a scan', [on(c.NL80211_CMD_NEW_SCAN_RESULTS)], [acm(7)]],
      ['an aborted scan', [on(c.NL80211_CMD_SCAN_ABORTED)], [acm(8, { reason: UNKNOWN })]],
      ['a connection: the BSSID, the SSID from the request\'s elements', [connected],
        [msm(2, SSID, BSSID), msm(4, SSID, BSSID), acm(10, link(SSID))]],
      ['the SSID attribute before the elements',
        [connect(attr(c.NL80211_ATTR_MAC, mac(BSSID)), attr(c.NL80211_ATTR_SSID, Buffer.from('direct')),
          attr(c.NL80211_ATTR_REQ_IE, elements(SSID)))],
        [msm(2, Buffer.from('direct'), BSSID), msm(4, Buffer.from('direct'), BSSID), acm(10, link(Buffer.from('direct')))]],
      ['refused with a status code: no MSM records',
        [connect(attr(c.NL80211_ATTR_MAC, mac(BSSID)), attr(c.NL80211_ATTR_STATUS_CODE, u16(17)), attr(c.NL80211_ATTR_REQ_IE, elements(SSID)))],
        [acm(10, link(SSID, IEEE | STATUS | 17))]],
      ['timed out', [connect(attr(c.NL80211_ATTR_STATUS_CODE, u16(1)), flag(c.NL80211_ATTR_TIMED_OUT))],
        [acm(10, link(none, ASSOCIATION_TIMEOUT))]],
      ['a disconnection after it: the link\'s BSSID and SSID, the reason code, by the station',
        [connected, disconnect(attr(c.NL80211_ATTR_REASON_CODE, u16(3)))],
        [msm(2, SSID, BSSID), msm(4, SSID, BSSID), acm(10, link(SSID)),
          msm(10, SSID, BSSID, IEEE | 3), acm(21, link(SSID, IEEE | 3))]],
      ['by the access point',
        [connected, disconnect(attr(c.NL80211_ATTR_REASON_CODE, u16(2)), flag(c.NL80211_ATTR_DISCONNECTED_BY_AP))],
        [msm(2, SSID, BSSID), msm(4, SSID, BSSID), acm(10, link(SSID)),
          msm(10, SSID, BSSID, IEEE | BY_PEER | 2), acm(21, link(SSID, IEEE | BY_PEER | 2))]],
      ['a disconnection of no known link', [disconnect()], [msm(10, none, NO_BSSID, IEEE), acm(21, link(none, IEEE))]],
      ['a roam: the old BSSID, then the new one, which the next disconnection names',
        [connected, on(c.NL80211_CMD_ROAM, attr(c.NL80211_ATTR_MAC, mac(OTHER))), disconnect(attr(c.NL80211_ATTR_REASON_CODE, u16(3)))],
        [msm(2, SSID, BSSID), msm(4, SSID, BSSID), acm(10, link(SSID)),
          msm(5, SSID, BSSID), msm(6, SSID, OTHER), msm(10, SSID, OTHER, IEEE | 3), acm(21, link(SSID, IEEE | 3))]],
      ['events of no report', [on(c.NL80211_CMD_TRIGGER_SCAN), on(c.NL80211_CMD_AUTHENTICATE), on(c.NL80211_CMD_NEW_STATION)], []],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(run(steps), expected, name);
  });

  test('station interfaces that come and go, once each; others not at all', () => {
    const iface = (cmd, type, ifindex = IFINDEX, name = NAMES[ifindex]) => message(FAMILY, genl(cmd,
      attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)), attr(c.NL80211_ATTR_IFNAME, str(name)), attr(c.NL80211_ATTR_IFTYPE, u32(type))));
    const STA = c.NL80211_IFTYPE_STATION;
    const AP = c.NL80211_IFTYPE_AP;
    const guid1 = probe.interfaceGuid('wlan1');
    const cases = [
      ['added, then removed', [iface(c.NL80211_CMD_NEW_INTERFACE, STA), iface(c.NL80211_CMD_DEL_INTERFACE, STA)], [acm(13), acm(14)]],
      ['an access point', [iface(c.NL80211_CMD_NEW_INTERFACE, AP), iface(c.NL80211_CMD_DEL_INTERFACE, AP)], []],
      ['announced twice', [iface(c.NL80211_CMD_NEW_INTERFACE, STA), iface(c.NL80211_CMD_NEW_INTERFACE, STA)], [acm(13)]],
      // hostapd turns a station into an access point, and back when it ends.
      ['made an access point and a station again',
        [iface(c.NL80211_CMD_NEW_INTERFACE, STA), iface(c.NL80211_CMD_SET_INTERFACE, AP), iface(c.NL80211_CMD_SET_INTERFACE, AP),
          iface(c.NL80211_CMD_SET_INTERFACE, STA), iface(c.NL80211_CMD_DEL_INTERFACE, STA)],
        [acm(13), acm(14), acm(13), acm(14)]],
      ['listed by the first dump already', [{ seed: [station()] }, iface(c.NL80211_CMD_NEW_INTERFACE, STA)], []],
      ['a dump after a gap: what went and what came',
        [{ seed: [station()] }, { dump: [station('wlan1', 4), { ifindex: 5, name: 'ap0', iftype: AP }] }],
        [acm(14), { ...acm(13), guid: guid1 }]],
      ['a dump that finds what was known', [{ seed: [station()] }, { dump: [station()] }], []],
      // The zero GUID, as for a record of no interface.
      ['an event of an interface gone before it was read', [message(FAMILY, genl(c.NL80211_CMD_NEW_SCAN_RESULTS, attr(c.NL80211_ATTR_IFINDEX, u32(99))))],
        [{ ...acm(7), guid: ZERO }]],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(run(steps), expected, name);
  });

  test('a link the first dump found is what a disconnection names', () => {
    const steps = [{ seed: [{ ...station(), ssid: SSID, bssid: mac(BSSID) }] }, disconnect(attr(c.NL80211_ATTR_REASON_CODE, u16(1)))];
    assert.deepEqual(run(steps), [msm(10, SSID, BSSID, IEEE | 1), acm(21, link(SSID, IEEE | 1))]);
  });

  test('attributes of the wrong size, and elements that do not fit, are left out', () => {
    const cases = [
      ['a BSSID of 5 bytes', connect(attr(c.NL80211_ATTR_MAC, Buffer.alloc(5, 1))), NO_BSSID, none, 0],
      ['a status code of 4 bytes', connect(attr(c.NL80211_ATTR_STATUS_CODE, u32(17)), attr(c.NL80211_ATTR_MAC, mac(BSSID))), BSSID, none, 0],
      ['an SSID of 33 bytes', connect(attr(c.NL80211_ATTR_SSID, Buffer.alloc(33, 0x41))), NO_BSSID, none, 0],
      ['an SSID element longer than its list', connect(attr(c.NL80211_ATTR_REQ_IE, Buffer.from([1, 1, 0x82, 0, 9, 0x41]))), NO_BSSID, none, 0],
      ['an SSID element of 33 bytes', connect(attr(c.NL80211_ATTR_REQ_IE, Buffer.concat([Buffer.from([0, 33]), Buffer.alloc(33, 0x41)]))), NO_BSSID, none, 0],
      ['an empty SSID element (a hidden network)', connect(attr(c.NL80211_ATTR_REQ_IE, Buffer.from([0, 0]))), NO_BSSID, none, 0],
      ['the SSID element after others', connect(attr(c.NL80211_ATTR_REQ_IE, Buffer.from([1, 1, 0x82, 0, 2, 0x41, 0x42]))), NO_BSSID, Buffer.from('AB'), 0],
    ];
    for (const [name, bytes, bssid, ssid, reason] of cases) {
      assert.deepEqual(run([bytes]), [msm(2, ssid, bssid, reason), msm(4, ssid, bssid, reason), acm(10, link(ssid, reason))], name);
    }
    // A reason code of 4 bytes is none: reason 0, as when no frame said why.
    assert.deepEqual(run([disconnect(attr(c.NL80211_ATTR_REASON_CODE, u32(3)))]), [msm(10, none, NO_BSSID, IEEE), acm(21, link(none, IEEE))]);
  });

  test('the dumps that list the interfaces and the wiphys, and find a station\'s access point', () => {
    const SEQ = 9;
    assert.deepEqual(probe.dumpRequest(FAMILY, c.NL80211_CMD_GET_SCAN, SEQ, IFINDEX),
      message(FAMILY, genl(c.NL80211_CMD_GET_SCAN, attr(c.NL80211_ATTR_IFINDEX, u32(IFINDEX))), { seq: SEQ, flags: c.NLM_F_REQUEST | c.NLM_F_DUMP }));
    assert.deepEqual(probe.dumpRequest(FAMILY, c.NL80211_CMD_GET_INTERFACE, SEQ),
      message(FAMILY, genl(c.NL80211_CMD_GET_INTERFACE), { seq: SEQ, flags: c.NLM_F_REQUEST | c.NLM_F_DUMP }));
    assert.deepEqual(probe.dumpRequest(FAMILY, c.NL80211_CMD_GET_WIPHY, SEQ),
      message(FAMILY, genl(c.NL80211_CMD_GET_WIPHY, attr(c.NL80211_ATTR_SPLIT_WIPHY_DUMP, Buffer.alloc(0))),
        { seq: SEQ, flags: c.NLM_F_REQUEST | c.NLM_F_DUMP }));

    const entry = (ifindex, name, type, ...attrs) => message(FAMILY, genl(c.NL80211_CMD_NEW_INTERFACE,
      attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)), attr(c.NL80211_ATTR_IFNAME, str(name)), attr(c.NL80211_ATTR_IFTYPE, u32(type)), ...attrs), { seq: SEQ });
    const bss = (status, bssid, ssid) => message(FAMILY, genl(c.NL80211_CMD_NEW_SCAN_RESULTS, nest(c.NL80211_ATTR_BSS,
      attr(c.NL80211_BSS_BSSID, mac(bssid)), ...(status === null ? [] : [attr(c.NL80211_BSS_STATUS, u32(status))]),
      attr(c.NL80211_BSS_INFORMATION_ELEMENTS, elements(ssid)))), { seq: SEQ });
    const done = message(c.NLMSG_DONE, i32(0), { seq: SEQ });
    const listed = (fields) => ({ command: c.NL80211_CMD_NEW_INTERFACE, ifindex: null, ifname: '', iftype: null,
      ssid: null, bssid: null, associated: false, bssSsid: null, ...fields });
    const scanned = (fields) => ({ ...listed(fields), command: c.NL80211_CMD_NEW_SCAN_RESULTS });
    const part = (bytes) => {
      const { messages, ...rest } = parseDumpPart(bytes, FAMILY, SEQ);
      return { ...rest, messages: messages.map((m) => ({ ...m })) };
    };
    const cases = [
      ['two interfaces, one connected, then done',
        Buffer.concat([entry(IFINDEX, 'wlan0', c.NL80211_IFTYPE_STATION, attr(c.NL80211_ATTR_SSID, SSID)),
          entry(4, 'wlan1', c.NL80211_IFTYPE_AP), done]),
        { done: true, error: 0, messages: [listed({ ifindex: IFINDEX, ifname: 'wlan0', iftype: c.NL80211_IFTYPE_STATION, ssid: SSID }),
          listed({ ifindex: 4, ifname: 'wlan1', iftype: c.NL80211_IFTYPE_AP })] }],
      ['the associated BSS among others, more to come',
        Buffer.concat([bss(null, OTHER, Buffer.from('other')), bss(c.NL80211_BSS_STATUS_ASSOCIATED, BSSID, SSID)]),
        { done: false, error: 0, messages: [scanned({ bssid: OTHER, bssSsid: Buffer.from('other') }),
          scanned({ bssid: BSSID, associated: true, bssSsid: SSID })] }],
      ['another status is not associated', bss(0, BSSID, SSID), { done: false, error: 0, messages: [scanned({ bssid: BSSID, bssSsid: SSID })] }],
      ['refused', message(c.NLMSG_ERROR, Buffer.concat([i32(-95), Buffer.alloc(16)]), { seq: SEQ }), { done: true, error: 95, messages: [] }],
      ['another sequence number, and what follows done',
        Buffer.concat([message(FAMILY, genl(c.NL80211_CMD_NEW_INTERFACE), { seq: SEQ + 1 }), done, entry(5, 'late', 2)]),
        { done: true, error: 0, messages: [] }],
    ];
    for (const [name, bytes, expected] of cases) assert.deepEqual(part(bytes), expected, name);
  });

  test('the id of an interface is the version-5 UUID of its name', () => {
    for (const name of ['wlan0', 'wlan1', 'wlp2s0', '', 'x'.repeat(15), 'ünïcode']) {
      assert.equal(probe.interfaceGuid(name), nameUuid(name), JSON.stringify(name));
    }
  });
});

describe('nl80211 events as the watcher gets them', { skip: !linux && 'Linux only' }, () => {
  const BSSID = '02:00:00:00:00:00';
  const OTHER = '02:00:00:00:02:00';
  const mac = (text) => Buffer.from(text.split(':').map((part) => parseInt(part, 16)));
  const SSID = Buffer.from('wlan-watch-vm');
  const ssidElement = Buffer.concat([Buffer.from([0, SSID.length]), SSID]);
  const on = (cmd, ...attrs) => message(FAMILY, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(IFINDEX)), ...attrs));
  const flag = (type) => attr(type, Buffer.alloc(0));
  const connected = on(c.NL80211_CMD_CONNECT, attr(c.NL80211_ATTR_MAC, mac(BSSID)), attr(c.NL80211_ATTR_STATUS_CODE, u16(0)),
    attr(c.NL80211_ATTR_REQ_IE, ssidElement));
  const iface = (cmd, type, ifindex, name) => message(FAMILY, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)),
    attr(c.NL80211_ATTR_IFNAME, str(name)), attr(c.NL80211_ATTR_IFTYPE, u32(type)), attr(c.NL80211_ATTR_WIPHY, u32(7))));
  // wlan0 as the first dump lists it: a station of wiphy 2.
  const seed = { seed: [{ ifindex: IFINDEX, name: 'wlan0', iftype: c.NL80211_IFTYPE_STATION, wiphy: 2 }] };
  const wlan0 = { id: nameUuid('wlan0'), name: 'wlan0', description: 'phy2' };
  // The maker's events: the duplicate rule and the reason's text are the
  // source's (test/vm checks them).
  const ev = (kind, code, fields = {}) => ({ kind, source: 'acm', code, adapter: wlan0, ssid: null, bssid: null,
    reason: null, profile: null, repeats: false, reasonText: null, ...fields });
  const wlan = (code) => ({ space: 'wlan', code, status: false, byPeer: null });
  const ieee = (code, { status = false, byPeer = null } = {}) => ({ space: 'ieee80211', code, status, byPeer });
  const run = (steps) => makeEvents(steps, FAMILY, NAMES).map(({ time, ...event }) => ({
    ...event, adapter: event.adapter && { ...event.adapter }, reason: event.reason && { ...event.reason } }));

  test('each message gives one event: its kind, Windows\' code, the link and the reason, with no Windows encoding', () => {
    const cases = [
      ['a scan', [on(c.NL80211_CMD_NEW_SCAN_RESULTS)], [ev('scan-complete', 7)]],
      ['an aborted scan', [on(c.NL80211_CMD_SCAN_ABORTED)], [ev('scan-failed', 8, { reason: wlan(0x10001) })]],
      ['a connection', [connected], [ev('connected', 10, { ssid: SSID, bssid: BSSID, reason: wlan(0) })]],
      ['refused: the IEEE status code, whoever refused unknown',
        [on(c.NL80211_CMD_CONNECT, attr(c.NL80211_ATTR_STATUS_CODE, u16(17)), attr(c.NL80211_ATTR_REQ_IE, ssidElement))],
        [ev('connect-failed', 10, { ssid: SSID, reason: ieee(17, { status: true }) })]],
      ['timed out: Windows\' association timeout', [on(c.NL80211_CMD_CONNECT, attr(c.NL80211_ATTR_STATUS_CODE, u16(1)), flag(c.NL80211_ATTR_TIMED_OUT))],
        [ev('connect-failed', 10, { reason: wlan(0x38003) })]],
      ['a disconnection by the AP names the link it ends',
        [connected, on(c.NL80211_CMD_DISCONNECT, attr(c.NL80211_ATTR_REASON_CODE, u16(2)), flag(c.NL80211_ATTR_DISCONNECTED_BY_AP))],
        [ev('connected', 10, { ssid: SSID, bssid: BSSID, reason: wlan(0) }),
          ev('disconnected', 21, { ssid: SSID, bssid: BSSID, reason: ieee(2, { byPeer: true }) })]],
      ['a disconnection by the station, of no known link', [on(c.NL80211_CMD_DISCONNECT, attr(c.NL80211_ATTR_REASON_CODE, u16(3)))],
        [ev('disconnected', 21, { reason: ieee(3, { byPeer: false }) })]],
      ['a roam: one event, the new BSSID, the link\'s SSID',
        [connected, on(c.NL80211_CMD_ROAM, attr(c.NL80211_ATTR_MAC, mac(OTHER)))],
        [ev('connected', 10, { ssid: SSID, bssid: BSSID, reason: wlan(0) }),
          ev('roamed', 6, { source: 'msm', ssid: SSID, bssid: OTHER, reason: wlan(0) })]],
      ['a hidden network\'s empty SSID is none', [on(c.NL80211_CMD_CONNECT, attr(c.NL80211_ATTR_REQ_IE, Buffer.from([0, 0])))],
        [ev('connected', 10, { reason: wlan(0) })]],
      ['an interface that comes, named and described by its own message, and goes',
        [iface(c.NL80211_CMD_NEW_INTERFACE, c.NL80211_IFTYPE_STATION, 4, 'wlan1'), iface(c.NL80211_CMD_DEL_INTERFACE, c.NL80211_IFTYPE_STATION, 4, 'wlan1')],
        ['interface-added', 'interface-removed'].map((kind, i) =>
          ev(kind, 13 + i, { adapter: { id: nameUuid('wlan1'), name: 'wlan1', description: 'phy7' } }))],
      ['an interface gone before its event was read: no adapter',
        [message(FAMILY, genl(c.NL80211_CMD_NEW_SCAN_RESULTS, attr(c.NL80211_ATTR_IFINDEX, u32(99))))],
        [ev('scan-complete', 7, { adapter: null })]],
      ['messages of no event', [on(c.NL80211_CMD_TRIGGER_SCAN), on(c.NL80211_CMD_AUTHENTICATE), on(c.NL80211_CMD_NEW_STATION)], []],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(run([seed, ...steps]), expected, name);
  });

  test('an interface a message names before any dump is named by the system, and described by its wiphy', () => {
    const steps = [message(FAMILY, genl(c.NL80211_CMD_NEW_SCAN_RESULTS, attr(c.NL80211_ATTR_IFINDEX, u32(4)), attr(c.NL80211_ATTR_WIPHY, u32(5))))];
    assert.deepEqual(run(steps), [ev('scan-complete', 7, { adapter: { id: nameUuid('wlan1'), name: 'wlan1', description: 'phy5' } })]);
  });

  test('a dump after a gap tells of what went and came; each event has the time its message arrived', () => {
    const events = makeEvents([seed, on(c.NL80211_CMD_NEW_SCAN_RESULTS),
      { dump: [{ ifindex: 4, name: 'wlan1', iftype: c.NL80211_IFTYPE_STATION }] }], FAMILY, NAMES);
    assert.deepEqual(events.map((e) => [e.kind, e.adapter.name]),
      [['scan-complete', 'wlan0'], ['interface-removed', 'wlan0'], ['interface-added', 'wlan1']]);
    // The probe's steps arrive a millisecond apart.
    assert.deepEqual(events.map((e) => e.time), [2, 3, 3]);
  });

  test('the commands that make events are those the filter passes for both sources', () => {
    assert.deepEqual(probe.eventCommands(), probe.commandsFor(ACM | MSM));
  });
});

describe('nl80211 events on a real machine: links, renames, namespaces, access points', { skip: !linux && 'Linux only' }, () => {
  const BSSID = '02:00:00:00:00:00';
  const mac = (text) => Buffer.from(text.split(':').map((part) => parseInt(part, 16)));
  const SSID = Buffer.from('wlan-watch-vm');
  const ssidElement = Buffer.concat([Buffer.from([0, SSID.length]), SSID]);
  const on = (cmd, ifindex, ...attrs) => message(FAMILY, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)), ...attrs));
  const flag = (type) => attr(type, Buffer.alloc(0));
  const connect = (ifindex = IFINDEX) => on(c.NL80211_CMD_CONNECT, ifindex, attr(c.NL80211_ATTR_MAC, mac(BSSID)),
    attr(c.NL80211_ATTR_STATUS_CODE, u16(0)), attr(c.NL80211_ATTR_REQ_IE, ssidElement));
  const deauthByAp = (reason) => on(c.NL80211_CMD_DISCONNECT, IFINDEX, attr(c.NL80211_ATTR_REASON_CODE, u16(reason)),
    flag(c.NL80211_ATTR_DISCONNECTED_BY_AP));
  const scan = (ifindex = IFINDEX) => on(c.NL80211_CMD_NEW_SCAN_RESULTS, ifindex);
  const iface = (cmd, ifindex, name, type = c.NL80211_IFTYPE_STATION) => message(FAMILY, genl(cmd,
    attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)), attr(c.NL80211_ATTR_IFNAME, str(name)), attr(c.NL80211_ATTR_IFTYPE, u32(type))));
  // An rtnetlink link message: RFC 2863 operational states as <linux/if.h>
  // numbers them (5 dormant, 6 up); a link that is up is running.
  const DORMANT = 5;
  const UP = 6;
  function link(ifindex, { type = c.RTM_NEWLINK, name, operstate, up = true } = {}) {
    const info = Buffer.alloc(c.IFINFO_LEN);
    u32(ifindex).copy(info, 4);
    u32((up ? c.IFF_UP : 0) | (operstate === UP ? c.IFF_RUNNING : 0)).copy(info, 8);
    const attrs = [];
    if (name !== undefined) attrs.push(attr(c.IFLA_IFNAME, str(name)));
    if (operstate !== undefined) attrs.push(attr(c.IFLA_OPERSTATE, Buffer.from([operstate])));
    return message(type, Buffer.concat([info, ...attrs]));
  }
  const station = (ifindex, name, iftype = c.NL80211_IFTYPE_STATION) => ({ ifindex, name, iftype });
  const seed = (...states) => ({ seed: states.length ? states : [station(IFINDEX, 'wlan0')] });
  const FOLLOWED = { links: true };
  // "kind name" of each event; `detail` adds the SSID, BSSID and reason.
  const kinds = (steps, names = NAMES, options = FOLLOWED, detail = false) => makeEvents(steps, FAMILY, names, options).map((e) => {
    const head = `${e.kind} ${e.adapter ? e.adapter.name : null}`;
    if (!detail) return head;
    return [head, e.ssid && e.ssid.toString(), e.bssid, e.reason && `${e.reason.space} ${e.reason.code} ${e.reason.byPeer}`].join(' | ');
  });

  test('connected means authorized: the link going up, not the association; a failed handshake is one connect-failed', () => {
    const connected = `connected wlan0 | ${SSID} | ${BSSID} | wlan 0 null`;
    const cases = [
      ['associated, dormant during the handshake, then up', [connect(), { rtnl: link(IFINDEX, { operstate: DORMANT }) },
        scan(), { rtnl: link(IFINDEX, { operstate: UP }) }], ['scan-complete wlan0 |  |  | ', connected]],
      ['the link already up when the association is read (no supplicant)', [{ up: ['wlan0'] }, connect()], [connected]],
      ['the handshake fails: the AP\'s deauthentication is the failure\'s reason; the link\'s BSSID is not said',
        [connect(), { rtnl: link(IFINDEX, { operstate: DORMANT }) }, deauthByAp(15)],
        [`connect-failed wlan0 | ${SSID} |  | ieee80211 15 true`]],
      ['authorized, then lost: disconnected',
        [connect(), { rtnl: link(IFINDEX, { operstate: UP }) }, deauthByAp(2)],
        [connected, `disconnected wlan0 | ${SSID} | ${BSSID} | ieee80211 2 true`]],
      ['up again while connected says nothing more', [connect(), { rtnl: link(IFINDEX, { operstate: UP }) },
        { rtnl: link(IFINDEX, { operstate: UP }) }], [connected]],
      ['a link of another interface authorizes nothing', [connect(), { rtnl: link(4, { operstate: UP }) }], []],
      ['rtnetlink overran meanwhile: the link is asked', [connect(), { up: ['wlan0'] }, { linksLost: true }], [connected]],
    ];
    for (const [name, steps, expected] of cases) {
      assert.deepEqual(kinds([seed(), ...steps], NAMES, FOLLOWED, true), expected, name);
    }
    // Where links cannot be followed (no rtnetlink socket), associated is connected.
    assert.deepEqual(kinds([seed(), connect()], NAMES, {}, true), [connected]);
  });

  test('the first module: a failed handshake is one connection_complete with its reason, no disconnection', () => {
    const records = mapEvents([seed(), connect(), deauthByAp(15)], FAMILY, NAMES, FOLLOWED);
    assert.deepEqual(records.map((r) => [r.source, r.code, r.payload && r.payload.reason]),
      [[ACM, 10, 0x7f000000 | 0x10000 | 15]]);
  });

  test('a roam within the network: one roamed with the new BSSID, no disconnection; a disconnection that no roam follows is reported once its window ends', () => {
    const OTHER = '02:00:00:00:02:00';
    const leave = (reason) => on(c.NL80211_CMD_DISCONNECT, IFINDEX, attr(c.NL80211_ATTR_REASON_CODE, u16(reason)));
    const authenticate = on(c.NL80211_CMD_AUTHENTICATE, IFINDEX);
    const reassociated = (status = 0) => on(c.NL80211_CMD_CONNECT, IFINDEX, attr(c.NL80211_ATTR_MAC, mac(OTHER)),
      attr(c.NL80211_ATTR_STATUS_CODE, u16(status)), attr(c.NL80211_ATTR_REQ_IE, ssidElement));
    const linkUp = { rtnl: link(IFINDEX, { operstate: UP }) };
    const authorized = [connect(), linkUp];
    const connected = `connected wlan0 | ${SSID} | ${BSSID} | wlan 0 null`;
    const roamed = `roamed wlan0 | ${SSID} | ${OTHER} | wlan 0 null`;
    const left = (reason) => `disconnected wlan0 | ${SSID} | ${BSSID} | ieee80211 ${reason} false`;
    const cases = [
      ['to another BSS: left (reason 1), authenticated, associated, authorized',
        [leave(1), authenticate, reassociated(), linkUp], [roamed]],
      ['to the same BSS (reason 2), a scan of its channel between', [leave(2), scan(), reassociated(), linkUp],
        ['scan-complete wlan0 |  |  | ', roamed]],
      ['left, and nothing follows within the window', [leave(1), { wait: 80 }], [left(1)]],
      ['not yet at the window\'s end', [leave(1), { wait: 70 }], []],
      ['leaving for good (reason 3) is reported at once', [leave(3)], [left(3)]],
      ['by the access point, at once', [deauthByAp(2)], [`disconnected wlan0 | ${SSID} | ${BSSID} | ieee80211 2 true`]],
      ['the new BSS refuses: the disconnection after all', [leave(1), authenticate, reassociated(17)],
        [left(1), `connect-failed wlan0 | ${SSID} |  | ieee80211 17 null`]],
      ['authenticated, and no association follows', [leave(1), authenticate, { wait: 2000 }], [left(1)]],
      ['the interface goes meanwhile', [leave(1), iface(c.NL80211_CMD_DEL_INTERFACE, IFINDEX, 'wlan0')],
        [left(1), 'interface-removed wlan0 |  |  | ']],
    ];
    for (const [name, steps, expected] of cases) {
      assert.deepEqual(kinds([seed(), ...authorized, ...steps], NAMES, FOLLOWED, true), [connected, ...expected], name);
    }
    // Reported late, it keeps the time of its message.
    const events = makeEvents([seed(), ...authorized, leave(1), { wait: 80 }], FAMILY, NAMES, FOLLOWED);
    assert.equal(events[1].time, 4);
    // The first module: the roam's media-specific start and end, no auto-configuration record.
    const records = mapEvents([seed(), ...authorized, leave(1), authenticate, reassociated(), linkUp], FAMILY, NAMES, FOLLOWED);
    assert.deepEqual(records.slice(3).map((r) => [r.source, r.code, r.payload.bssid]), [[MSM, 5, BSSID], [MSM, 6, OTHER]]);
  });

  test('a renamed interface: its events carry the new name and the new name\'s id, also once another takes the old name', () => {
    const cases = [
      ['the system names it anew at its next event', [seed(), { names: { [IFINDEX]: 'wifi0' } }, scan()], ['scan-complete wifi0']],
      ['rtnetlink says so first', [seed(), { rtnl: link(IFINDEX, { name: 'wifi0', up: false }) }, { names: {} }, scan()],
        ['scan-complete wifi0']],
      ['another takes the old name; the renamed one goes, named by its removal',
        [seed(), { names: { [IFINDEX]: 'wifi0', 4: 'wlan0' } }, scan(), iface(c.NL80211_CMD_NEW_INTERFACE, 4, 'wlan0'),
          iface(c.NL80211_CMD_DEL_INTERFACE, IFINDEX, 'wifi0'), scan(4)],
        ['scan-complete wifi0', 'interface-added wlan0', 'interface-removed wifi0', 'scan-complete wlan0']],
      ['gone before its event is read: its last name stays', [seed(), { names: {} }, scan()], ['scan-complete wlan0']],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(kinds(steps), expected, name);
    const [renamed] = makeEvents([seed(), { names: { [IFINDEX]: 'wifi0' } }, scan()], FAMILY, NAMES, FOLLOWED);
    assert.equal(renamed.adapter.id, nameUuid('wifi0'));
  });

  test('a phy moved to another namespace: one removal; moved back, one arrival', () => {
    const moved = { 7: 'wlan3' };
    const steps = [seed(station(7, 'wlan3')),
      // Removed here, announced again while it already is elsewhere, removed again.
      iface(c.NL80211_CMD_DEL_INTERFACE, 7, 'wlan3'), { names: {} }, iface(c.NL80211_CMD_NEW_INTERFACE, 7, 'wlan3'),
      iface(c.NL80211_CMD_DEL_INTERFACE, 7, 'wlan3'),
      // Back.
      { names: moved }, iface(c.NL80211_CMD_NEW_INTERFACE, 7, 'wlan3')];
    assert.deepEqual(kinds(steps, moved), ['interface-removed wlan3', 'interface-added wlan3']);
    // Another interface that has the same index here is not the one announced.
    assert.deepEqual(kinds([seed(), iface(c.NL80211_CMD_NEW_INTERFACE, 9, 'wlan3')], { 9: 'eth9' }), []);
  });

  test('only station interfaces count: an access point\'s scans and links make nothing', () => {
    const AP = c.NL80211_IFTYPE_AP;
    const steps = [seed(station(IFINDEX, 'wlan0', AP), station(4, 'wlan1')), scan(), connect(),
      { rtnl: link(IFINDEX, { operstate: UP }) }, deauthByAp(2), on(c.NL80211_CMD_SCAN_ABORTED, IFINDEX), scan(4)];
    assert.deepEqual(kinds(steps), ['scan-complete wlan1']);
    // The first module likewise.
    assert.deepEqual(mapEvents(steps, FAMILY, NAMES, FOLLOWED).map((r) => [r.code, r.guid]), [[7, probe.interfaceGuid('wlan1')]]);
  });

  test('the links\' socket lets through a link that is up, and one that is down as a renamed one is', () => {
    const cases = [
      ['up', link(IFINDEX, { operstate: UP }), true],
      ['dormant', link(IFINDEX, { operstate: DORMANT }), false],
      ['renamed (set down to be)', link(IFINDEX, { name: 'wifi0', up: false }), true],
      ['not running while set up (a connection going down)', link(IFINDEX, { name: 'wlan0' }), false],
      ['deleted', link(IFINDEX, { type: c.RTM_DELLINK, operstate: UP }), false],
      ['too short for the link\'s header', link(IFINDEX, { operstate: UP }).subarray(0, c.NLMSG_HDRLEN + 8), false],
    ];
    assert.deepEqual(probe.linkFilterPasses(cases.map(([, bytes]) => bytes)), cases.map(([, , pass]) => pass),
      cases.map(([name]) => name).join(', '));
  });
});

describe('the radios\' switches: /dev/rfkill\'s events', { skip: !linux && 'Linux only' }, () => {
  // struct rfkill_event as the kernel's read gives it: idx, type, op, soft, hard.
  const rfkill = (idx, op, { soft = false, hard = false, type = c.RFKILL_TYPE_WLAN, extra = [] } = {}) =>
    Buffer.concat([u32(idx), Buffer.from([type, op, soft ? 1 : 0, hard ? 1 : 0, ...extra])]);
  const added = (idx, options) => ({ rfkill: rfkill(idx, c.RFKILL_OP_ADD, options) });
  const changed = (idx, options) => ({ rfkill: rfkill(idx, c.RFKILL_OP_CHANGE, options) });
  const STA = c.NL80211_IFTYPE_STATION;
  // wlan0 and wlan1 stations of phy 2, wlan2 an access point of phy 2, wlan3 a station of phy 3.
  const seed = { seed: [{ ifindex: 3, name: 'wlan0', iftype: STA, wiphy: 2 }, { ifindex: 4, name: 'wlan1', iftype: STA, wiphy: 2 },
    { ifindex: 5, name: 'wlan2', iftype: c.NL80211_IFTYPE_AP, wiphy: 2 }, { ifindex: 6, name: 'wlan3', iftype: STA, wiphy: 3 }] };
  // rfkill0 is phy 2's, rfkill1 phy 3's, rfkill2 a device of no phy (a platform's switch), rfkill3 phy 2's too.
  const PHYS = { rfkill: { 0: 2, 1: 3, 3: 2 } };
  const NAMES = { 3: 'wlan0', 4: 'wlan1', 5: 'wlan2', 6: 'wlan3', 7: 'wlan9' };
  const opened = [seed, added(0), added(1), added(2)];
  const radios = (steps, options = PHYS) => makeEvents(steps, FAMILY, NAMES, options).map((e) =>
    (e.kind === 'radio' ? `radio ${e.adapter.name} ${e.source} ${e.code} ${e.radio.software}/${e.radio.hardware}` : `${e.kind} ${e.adapter.name}`));

  test('one read is one event, of the size the kernel gives; a short read is none', () => {
    const event = { idx: 7, type: c.RFKILL_TYPE_WLAN, op: c.RFKILL_OP_CHANGE, soft: true, hard: false };
    assert.equal(c.RFKILL_EVENT_SIZE_V1, 8);
    assert.deepEqual({ ...probe.parseRfkillEvent(rfkill(7, c.RFKILL_OP_CHANGE, { soft: true })) }, event);
    // rfkill_event_ext: hard_block_reasons after the first version's fields.
    assert.deepEqual({ ...probe.parseRfkillEvent(rfkill(7, c.RFKILL_OP_CHANGE, { soft: true, extra: [1] })) }, event);
    assert.equal(probe.parseRfkillEvent(rfkill(7, c.RFKILL_OP_CHANGE).subarray(0, 7)), null);
    assert.equal(probe.parseRfkillEvent(Buffer.alloc(0)), null);
  });

  test('a switch that changes is a radio record of each station of its phy; the state on open, and repeats, are none', () => {
    const cases = [
      ['the devices\' state on open, blocked or not, is no change', [seed, added(0, { soft: true }), added(1, { hard: true })], []],
      ['a soft block of phy 2, then the unblock', [...opened, changed(0, { soft: true }), changed(0)],
        ['radio wlan0 msm 7 off/on', 'radio wlan1 msm 7 off/on', 'radio wlan0 msm 7 on/on', 'radio wlan1 msm 7 on/on']],
      ['a hardware switch', [...opened, changed(1, { hard: true })], ['radio wlan3 msm 7 on/off']],
      ['a change to the state it has', [...opened, changed(0), changed(1, { soft: true }), changed(1, { soft: true })],
        ['radio wlan3 msm 7 off/on']],
      ['a phy\'s second device: its radio is off while either blocks it', [...opened, added(3),
        changed(3, { soft: true }), changed(0, { soft: true }), changed(3), changed(0)],
      ['radio wlan0 msm 7 off/on', 'radio wlan1 msm 7 off/on', 'radio wlan0 msm 7 on/on', 'radio wlan1 msm 7 on/on']],
      ['a device of every type (ALL) counts; other types, and devices of no phy, do not',
        [...opened, changed(0, { soft: true, type: c.RFKILL_TYPE_ALL }), changed(1, { soft: true, type: c.RFKILL_TYPE_BLUETOOTH }),
          changed(2, { soft: true })],
        ['radio wlan0 msm 7 off/on', 'radio wlan1 msm 7 off/on']],
      ['a device removed, then one of that index added: no record', [...opened, { rfkill: rfkill(0, c.RFKILL_OP_DEL) },
        added(0, { soft: true })], []],
      ['a change of a device not yet told of is a change', [seed, changed(1, { soft: true })], ['radio wlan3 msm 7 off/on']],
      ['a station that comes later has its phy\'s radio', [...opened,
        message(FAMILY, genl(c.NL80211_CMD_NEW_INTERFACE, attr(c.NL80211_ATTR_IFINDEX, u32(7)), attr(c.NL80211_ATTR_IFNAME, str('wlan9')),
          attr(c.NL80211_ATTR_IFTYPE, u32(STA)), attr(c.NL80211_ATTR_WIPHY, u32(3)))), changed(1, { soft: true })],
        ['interface-added wlan9', 'radio wlan3 msm 7 off/on', 'radio wlan9 msm 7 off/on']],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(radios(steps), expected, name);
    // Where /dev/rfkill is not read, its events never reach the maker; were one given, it makes nothing.
    assert.deepEqual(radios([...opened, changed(0, { soft: true })], {}), []);
  });

  test('the first module\'s sessions: MSM radio_state_change with the PHY\'s WLAN_PHY_RADIO_STATE (1 on, 2 off)', () => {
    const records = mapEvents([...opened, changed(1, { soft: true }), changed(1, { hard: true })], FAMILY, NAMES, PHYS);
    const wlan3 = probe.interfaceGuid('wlan3');
    assert.deepEqual(records.map((r) => ({ ...r, payload: { ...r.payload } })), [
      { source: 0x10, code: 7, guid: wlan3, size: 12, payload: { phy: 0, software: 2, hardware: 1 } },
      { source: 0x10, code: 7, guid: wlan3, size: 12, payload: { phy: 0, software: 1, hardware: 2 } }]);
  });

  test('a block\'s disconnections read before its event: the radio first, and its event later adds nothing', () => {
    const disconnect = (ifindex) => message(FAMILY, genl(c.NL80211_CMD_DISCONNECT, attr(c.NL80211_ATTR_IFINDEX, u32(ifindex)),
      attr(c.NL80211_ATTR_REASON_CODE, u16(3))));
    const cases = [
      ['sysfs already shows the block', [...opened, { rfkillNow: { 0: [true, false] } }, disconnect(3), disconnect(4),
        changed(0, { soft: true })],
      ['radio wlan0 msm 7 off/on', 'radio wlan1 msm 7 off/on', 'disconnected wlan0', 'disconnected wlan1']],
      ['a disconnection of no block', [...opened, { rfkillNow: { 0: [false, false] } }, disconnect(3)], ['disconnected wlan0']],
      ['the switches cannot be read', [...opened, disconnect(3), changed(0, { soft: true })],
        ['disconnected wlan0', 'radio wlan0 msm 7 off/on', 'radio wlan1 msm 7 off/on']],
    ];
    for (const [name, steps, expected] of cases) assert.deepEqual(radios(steps), expected, name);
  });
});

describe('the watcher\'s Linux source', { skip: !linux && 'Linux only' }, () => {
  test('without nl80211 it fails to open and to list as a Native Wifi session would',
    { skip: hasWifiStack && 'this kernel has a Wi-Fi stack; see test/vm' }, () => {
      const failure = { call: 'WlanOpenHandle', result: 1062 };
      const { failure: queried, adapters } = probe.querySource();
      assert.deepEqual({ ...queried }, failure);
      assert.deepEqual(adapters, []);
      const result = lastJson(runFixture('session-road.js'));
      assert.deepEqual(result, { before: false, opened: failure, after: true });
    });

  test('WLAN_WATCH_SIMULATE=1 sends the first sessions to the simulated service', () => {
    const result = lastJson(runFixture('session-road.js', [], { env: { WLAN_WATCH_SIMULATE: '1' } }));
    assert.deepEqual(result, { before: true, opened: null, after: true });
  });
});

// nl80211 lists only this network namespace's wiphys; whether the machine
// has others is read from sysfs, as the Wi-Fi VM showed it: `unshare --net`
// keeps the host's sysfs (class/ieee80211 lists its phys), a container's own
// sysfs lists none there, and class/rfkill, which no namespace hides, still
// holds each wiphy's switch, linked through the wiphy's device.
test('the machine\'s wiphys as sysfs shows them, in a namespace and in a container', { skip: !linux && 'Linux only' }, (t) => {
  const hwsim = (phy, n) => `../../devices/virtual/mac80211_hwsim/hwsim${n}/ieee80211/${phy}/rfkill${n}`;
  const cases = {
    'no Wi-Fi class folders at all': [{}, false],
    'empty folders': [{ ieee80211: [], rfkill: [] }, false],
    'the phys of the namespace sysfs was mounted in': [{ ieee80211: [['phy0', '../../devices/virtual/x/ieee80211/phy0']] }, true],
    'a container\'s own sysfs: the wiphys\' switches alone, their devices hidden': [
      { ieee80211: [], rfkill: [['rfkill0', hwsim('phy0', 0)], ['rfkill2', hwsim('roam-ap', 2)]] }, true],
    'switches of no wiphy (a laptop\'s platform switch, Bluetooth)': [
      { rfkill: [['rfkill0', '../../devices/platform/thinkpad_acpi/rfkill/rfkill0'],
        ['rfkill1', '../../devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/bluetooth/hci0/rfkill1']] }, false],
  };
  const seen = {};
  for (const [name, [classes]] of Object.entries(cases)) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-sysfs-'));
    t.after(() => fs.rmSync(root, { recursive: true, force: true }));
    for (const [cls, links] of Object.entries(classes)) {
      fs.mkdirSync(path.join(root, 'class', cls), { recursive: true });
      for (const [entry, target] of links) fs.symlinkSync(target, path.join(root, 'class', cls, entry));
    }
    seen[name] = probe.machineHasWiphys(root);
  }
  assert.deepEqual(seen, Object.fromEntries(Object.entries(cases).map(([name, [, has]]) => [name, has])));
});

describe('nl80211 family resolution', { skip: !linux && 'Linux only' }, () => {
  const SEQ = 7;
  const group = (index, name, id) =>
    nest(index, attr(c.CTRL_ATTR_MCAST_GRP_ID, id), attr(c.CTRL_ATTR_MCAST_GRP_NAME, str(name)));
  const groups = (...entries) => nest(c.CTRL_ATTR_MCAST_GROUPS, ...entries);
  const allGroups = groups(group(1, 'config', u32(5)), group(2, 'scan', u32(6)),
    group(3, 'regulatory', u32(7)), group(4, 'mlme', u32(8)), group(5, 'vendor', u32(9)));
  const reply = (attrs, options = {}) =>
    message(c.GENL_ID_CTRL, genl(c.CTRL_CMD_NEWFAMILY, ...attrs), { seq: SEQ, ...options });
  const familyId = attr(c.CTRL_ATTR_FAMILY_ID, u16(FAMILY));
  const familyName = attr(c.CTRL_ATTR_FAMILY_NAME, str(c.NL80211_GENL_NAME));
  const version = attr(c.CTRL_ATTR_VERSION, u32(1));
  const errorReply = (errno, seq = SEQ) =>
    message(c.NLMSG_ERROR, Buffer.concat([i32(-errno), message(c.GENL_ID_CTRL, genl(c.CTRL_CMD_GETFAMILY))]), { seq });
  const found = (scanGroup, mlmeGroup) => ({ kind: 'found', id: FAMILY, scanGroup, mlmeGroup, notifyGroup: 0 });
  const none = { kind: 'none' };

  test('the request asks the controller for a family by name', () => {
    for (const [name, request] of [['nl80211', probe.familyRequest(42)], ['nlctrl', probe.familyRequest(42, 'nlctrl')]]) {
      const expected = message(c.GENL_ID_CTRL, genl(c.CTRL_CMD_GETFAMILY,
        attr(c.CTRL_ATTR_FAMILY_NAME, str(name))), { seq: 42, flags: c.NLM_F_REQUEST });
      assert.deepEqual(request, expected, name);
    }
  });

  test('the controller\'s own family gives its notify group, asked by its name only', () => {
    const controller = reply([attr(c.CTRL_ATTR_FAMILY_ID, u16(c.GENL_ID_CTRL)), attr(c.CTRL_ATTR_FAMILY_NAME, str('nlctrl')),
      groups(group(1, 'notify', u32(c.GENL_ID_CTRL)))]);
    assert.deepEqual({ ...parseFamilyReply(controller, SEQ, 'nlctrl') },
      { kind: 'found', id: c.GENL_ID_CTRL, scanGroup: 0, mlmeGroup: 0, notifyGroup: c.GENL_ID_CTRL });
    assert.deepEqual({ ...parseFamilyReply(controller, SEQ) }, none);
    assert.deepEqual({ ...parseFamilyReply(reply([familyId, familyName, allGroups]), SEQ, 'nlctrl') }, none);
  });

  test('replies, refusals and what is not our reply', () => {
    const cases = [
      ['the kernel\'s reply', reply([familyId, familyName, version, allGroups]), found(6, 8)],
      ['group attributes in the other order',
        reply([familyName, familyId, groups(nest(1, attr(c.CTRL_ATTR_MCAST_GRP_NAME, str('mlme')),
          attr(c.CTRL_ATTR_MCAST_GRP_ID, u32(8))))]), found(0, 8)],
      ['no groups', reply([familyId, familyName]), found(0, 0)],
      ['no such family', errorReply(2), { kind: 'error', error: 2 }],
      ['an acknowledgement', errorReply(0), none],
      // Found by the fuzzer: its negation overflowed.
      ['error field of -2^31, the negation of no errno', errorReply(2 ** 31), none],
      ['error too short', message(c.NLMSG_ERROR, Buffer.from([0xfe, 0xff]), { seq: SEQ }), none],
      ['another sequence number', reply([familyId, familyName, allGroups], { seq: SEQ + 1 }), none],
      ['another sequence, then ours', Buffer.concat([errorReply(2, SEQ + 1), reply([familyId, familyName, allGroups])]), found(6, 8)],
      ['another family\'s name', reply([familyId, attr(c.CTRL_ATTR_FAMILY_NAME, str('nl80211x'))]), none],
      ['name without its NUL', reply([familyId, attr(c.CTRL_ATTR_FAMILY_NAME, Buffer.from('nl80211'))]), none],
      ['no family id', reply([familyName, allGroups]), none],
      ['family id of 4 bytes', reply([attr(c.CTRL_ATTR_FAMILY_ID, u32(FAMILY)), familyName]), none],
      ['family id of a netlink message type', reply([attr(c.CTRL_ATTR_FAMILY_ID, u16(c.NLMSG_ERROR)), familyName]), none],
      ['not a NEWFAMILY', message(c.GENL_ID_CTRL, genl(c.CTRL_CMD_GETFAMILY, familyId, familyName), { seq: SEQ }), none],
      ['group id of 2 bytes', reply([familyId, familyName, groups(group(1, 'scan', u16(6)), group(2, 'mlme', u32(8)))]), found(0, 8)],
      ['group name without its NUL',
        reply([familyId, familyName, groups(nest(1, attr(c.CTRL_ATTR_MCAST_GRP_ID, u32(6)),
          attr(c.CTRL_ATTR_MCAST_GRP_NAME, Buffer.from('scan'))))]), found(0, 0)],
      ['group list cut by a length past its end',
        reply([familyId, familyName, groups(group(1, 'scan', u32(6)),
          attr(2 | c.NLA_F_NESTED, Buffer.concat([attr(c.CTRL_ATTR_MCAST_GRP_ID, u32(8)),
            attr(c.CTRL_ATTR_MCAST_GRP_NAME, str('mlme'))]), 200))]), found(6, 0)],
      ['attribute length below its header', reply([familyId, attr(c.CTRL_ATTR_VERSION, u32(1), 2), familyName]), none],
    ];
    for (const [name, bytes, expected] of cases) {
      assert.deepEqual({ ...parseFamilyReply(bytes, SEQ) }, expected, name);
    }
  });

  test('a reply cut anywhere is no reply', () => {
    const whole = reply([familyId, familyName, version, allGroups]);
    for (let size = 0; size < whole.length; size++) {
      const cut = whole.subarray(0, size);
      assert.deepEqual({ ...parseFamilyReply(cut, SEQ) }, none, `first ${size} bytes`);
    }
  });

  // The notices the controller multicasts when a family registers or goes
  // (cfg80211 loaded or unloaded): sequence 0, the family's attributes.
  test('the controller\'s notices that nl80211 came or went, among the events', () => {
    const notice = (cmd, ...attrs) => message(c.GENL_ID_CTRL, genl(cmd, ...attrs));
    const changed = { kind: 'family changed' };
    const ev = (command) => ({ kind: 'event', command });
    const otherFamily = [attr(c.CTRL_ATTR_FAMILY_ID, u16(FAMILY + 1)), attr(c.CTRL_ATTR_FAMILY_NAME, str('nl802154'))];
    const cases = [
      ['nl80211 registered', notice(c.CTRL_CMD_NEWFAMILY, familyId, familyName, allGroups), [changed]],
      ['nl80211 unregistered', notice(c.CTRL_CMD_DELFAMILY, familyId, familyName), [changed]],
      // The new family's id is whatever the kernel gave it: not the one asked about.
      ['under another id', notice(c.CTRL_CMD_NEWFAMILY, attr(c.CTRL_ATTR_FAMILY_ID, u16(FAMILY + 7)), familyName), [changed]],
      ['another family', notice(c.CTRL_CMD_NEWFAMILY, ...otherFamily), []],
      ['a group of nl80211 added', notice(c.CTRL_CMD_NEWMCAST_GRP, familyId, familyName, allGroups), []],
      ['a group removed', notice(c.CTRL_CMD_DELMCAST_GRP, familyId, familyName), []],
      ['no name', notice(c.CTRL_CMD_NEWFAMILY, familyId), []],
      ['no id', notice(c.CTRL_CMD_DELFAMILY, familyName), []],
      ['an id of a netlink message type', notice(c.CTRL_CMD_NEWFAMILY, attr(c.CTRL_ATTR_FAMILY_ID, u16(c.NLMSG_DONE)), familyName), []],
      ['cut inside its attributes', notice(c.CTRL_CMD_NEWFAMILY, familyId, familyName).subarray(0, 30), []],
      ['between events, in order',
        Buffer.concat([event(c.NL80211_CMD_DISCONNECT), notice(c.CTRL_CMD_DELFAMILY, familyId, familyName),
          event(c.NL80211_CMD_TRIGGER_SCAN)]),
        [ev(c.NL80211_CMD_DISCONNECT), changed, ev(c.NL80211_CMD_TRIGGER_SCAN)]],
    ];
    for (const [name, bytes, expected] of cases) {
      assert.deepEqual(parseMessages(bytes, FAMILY).map((entry) => ({ ...entry })), expected, name);
    }
    // Noticed also while no nl80211 is known (family 0).
    assert.deepEqual(parseMessages(notice(c.CTRL_CMD_NEWFAMILY, familyId, familyName), 0).map((e) => ({ ...e })), [changed]);
  });
});

describe('nl80211 socket filter', { skip: !linux && 'Linux only' }, () => {
  const notice = (cmd, type = c.GENL_ID_CTRL) => message(type, genl(cmd, attr(c.CTRL_ATTR_FAMILY_NAME, str('nl80211'))));

  // An event of each command as a station interface would send it.
  const stationEvent = (cmd) => message(FAMILY, genl(cmd, attr(c.NL80211_ATTR_IFINDEX, u32(IFINDEX)),
    attr(c.NL80211_ATTR_IFNAME, str('wlan0')), attr(c.NL80211_ATTR_IFTYPE, u32(c.NL80211_IFTYPE_STATION))));

  test('for each source it passes exactly the events the reader makes records of for it', () => {
    const all = Array.from({ length: 256 }, (_, cmd) => stationEvent(cmd));
    const expected = new Map([
      [ACM, [c.NL80211_CMD_NEW_SCAN_RESULTS, c.NL80211_CMD_SCAN_ABORTED, c.NL80211_CMD_CONNECT,
        c.NL80211_CMD_DISCONNECT, c.NL80211_CMD_NEW_INTERFACE, c.NL80211_CMD_SET_INTERFACE, c.NL80211_CMD_DEL_INTERFACE]],
      [MSM, [c.NL80211_CMD_CONNECT, c.NL80211_CMD_ROAM, c.NL80211_CMD_DISCONNECT]],
    ]);
    for (const sources of [ACM, MSM, ACM | MSM]) {
      const commands = probe.commandsFor(sources);
      const passes = probe.filterPasses(commands, all);
      const used = all.map((bytes) => mapEvents([bytes], FAMILY, NAMES).some((r) => (r.source & sources) !== 0));
      assert.deepEqual(passes, used, `sources ${sources}`);
      const listed = [...expected].filter(([source]) => (source & sources) !== 0).flatMap(([, list]) => list);
      assert.deepEqual(commands, [...new Set(listed)].sort((a, b) => a - b), `sources ${sources}`);
    }
    assert.deepEqual(probe.commandsFor(0), []);
  });

  test('the controller\'s family notices always pass; the rest of its messages and short ones never', () => {
    const swapped = LE ? ((c.GENL_ID_CTRL & 0xff) << 8) | (c.GENL_ID_CTRL >> 8) : c.GENL_ID_CTRL;
    const headers = event(c.NL80211_CMD_CONNECT).subarray(0, c.NLMSG_HDRLEN + c.GENL_HDRLEN);
    const cases = [
      ['NEWFAMILY', notice(c.CTRL_CMD_NEWFAMILY), true],
      ['DELFAMILY', notice(c.CTRL_CMD_DELFAMILY), true],
      ['NEWMCAST_GRP', notice(c.CTRL_CMD_NEWMCAST_GRP), false],
      ['DELMCAST_GRP', notice(c.CTRL_CMD_DELMCAST_GRP), false],
      // The command is the controller's, not nl80211's.
      ['a reported command under the controller\'s type', notice(c.NL80211_CMD_CONNECT), false],
      // The type is read in the host's byte order, not the network's.
      ['NEWFAMILY under the controller\'s type byte-swapped', notice(c.CTRL_CMD_NEWFAMILY, swapped), false],
      ['the two headers alone', headers, true],
      ['a byte short of them', headers.subarray(0, headers.length - 1), false],
      ['empty', Buffer.alloc(0), false],
    ];
    for (const commands of [probe.commandsFor(ACM), []]) {
      const passes = probe.filterPasses(commands, cases.map(([, bytes]) => bytes));
      const expected = cases.map(([name, , pass]) => pass && (commands.length > 0 || name.includes('FAMILY')));
      assert.deepEqual(passes, expected, `commands ${JSON.stringify(commands)}: ${cases.map(([name]) => name)}`);
    }
  });

  test('as long a list as a command byte allows', () => {
    const every = Array.from({ length: 256 }, (_, cmd) => cmd);
    const odd = every.filter((cmd) => cmd % 2 === 1);
    for (const commands of [odd, every]) {
      const passes = probe.filterPasses(commands, every.map((cmd) => event(cmd)));
      assert.deepEqual(passes, every.map((cmd) => commands.includes(cmd)), `${commands.length} commands`);
    }
  });
});

// qemu-user translates no generic-netlink socket: there the kernel's
// answers cannot be asked for.
const genlSockets = linux && (() => {
  try {
    probe.closeFd(probe.openSocket('genl'));
    return true;
  } catch {
    return false;
  }
})();

describe('nl80211 group membership',
  { skip: (!linux && 'Linux only') || (!genlSockets && 'no generic-netlink sockets here') }, () => {
  // The controller's own group is there on every kernel, Wi-Fi or not.
  const NOTIFY = c.GENL_ID_CTRL;
  const { ENOTSOCK, EOPNOTSUPP } = os.constants.errno;

  test('joined, not joined, and what the kernel cannot answer', (t) => {
    const open = (kind) => {
      const fd = probe.openSocket(kind);
      t.after(() => probe.closeFd(fd));
      return fd;
    };
    const joined = open('genl');
    probe.join(joined, NOTIFY);
    const nonSocket = fs.openSync('/dev/null', 'r');
    t.after(() => fs.closeSync(nonSocket));
    const cases = [
      ['a joined group', joined, NOTIFY, { state: 'member' }],
      ['another group of the same word', joined, NOTIFY + 1, { state: 'not member' }],
      ['a group past the socket\'s bitmap', joined, 200, { state: 'not member' }],
      ['a socket that joined nothing', open('genl'), NOTIFY, { state: 'not member' }],
      ['group 0, which no one joins', joined, 0, { state: 'not member' }],
      // The answer of a kernel without NETLINK_LIST_MEMBERSHIPS, from a
      // socket that does not know the option either.
      ['ENOPROTOOPT: the joins stand', open('udp6'), NOTIFY, { state: 'unlisted' }],
      ['another refusal', open('udp4'), NOTIFY, { state: 'failed', error: EOPNOTSUPP }],
      ['not a socket', nonSocket, NOTIFY, { state: 'failed', error: ENOTSOCK }],
    ];
    for (const [name, fd, group, expected] of cases) {
      assert.deepEqual({ ...probe.membership(fd, group) }, expected, name);
    }
  });
});

test('without nl80211 the listener gets "wlan open handle error"; with the controller, the simulated service',
  { skip: (!linux && 'Linux only') || (hasWifiStack && 'this kernel has a Wi-Fi stack; see test/vm') }, () => {
    const result = lastJson(runFixture('backend-switch.js'));
    assert.deepEqual(result.calls, [
      ['system', 'wlan open handle error'],
      ['simulated', 'wlan_notification_acm_connection_complete'],
    ]);
    // The failed system open left nothing in the simulated service.
    assert.equal(result.reported, 1);
    assert.deepEqual(result.stats, { openHandles: 1, registrations: 1, callbacks: 1 });
  });
