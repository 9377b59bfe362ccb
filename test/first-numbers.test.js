'use strict';
// Numbers that the watcher hands to Node-API arrive intact also in the first
// call of each function, in a fresh process. On Windows the first call of a
// lazily bound import goes through the delay-load stub of node.exe's imports
// (cmake/windows), which binds the import and then jumps to it; a stub that
// loses a floating-point argument register changes the value of exactly
// that call (src/host/floating_point_imports.cc).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { buildDir, runNode, runFixture, lastJson } = require('./helpers');

// A failure reason of Windows' own (WLAN_REASON_CODE_ASSOCIATION_FAILURE),
// and an IEEE 802.11 one as the stand-in carries it (standin_reason.h):
// reason 15, sent by the peer.
const WLAN_FAILURE = 0x00038002;
const IEEE_BY_PEER_15 = (0x7f000000 | 0x10000 | 15) >>> 0;

const run = (...args) => {
  const child = runFixture('first-number-child.js', args);
  assert.equal(child.status, 0, `${args}: ${child.stderr}`);
  return lastJson(child);
};

test('the first record of a process: its reason code and time', () => {
  const cases = [
    // [what, fixture arguments, kind, reason code and space]
    ['a scan: its time is the record\'s first number', ['scan'], 'scan-complete', null],
    ['a failed scan: its reason code is the record\'s first number', ['reason', String(WLAN_FAILURE)], 'scan-failed',
      { code: WLAN_FAILURE, space: 'wlan' }],
    // Decoded where the stand-in is the Native Wifi library; a Windows build
    // reads a WLAN_REASON_CODE as only that, and Windows never sends the encoding.
    ['an IEEE reason: its code is the record\'s first number', ['reason', String(IEEE_BY_PEER_15)], 'scan-failed',
      process.platform === 'win32' ? { code: IEEE_BY_PEER_15, space: 'wlan', byPeer: null }
        : { code: 15, space: 'ieee80211', byPeer: true }],
  ];
  for (const [what, args, kind, reason] of cases) {
    const out = run(...args);
    assert.equal(out.kind, kind, what);
    if (reason === null) assert.equal(out.reason, null, what);
    else for (const [key, value] of Object.entries(reason)) assert.equal(out.reason[key], value, `${what}: ${key}`);
    // The notification thread's clock is the system's, as Date.now() reads it.
    assert.ok(out.time >= out.before - 1 && out.time <= out.after + 1,
      `${what}: time ${out.time} outside ${out.before}..${out.after}`);
  }
});

test('the first count that settle() reads is 0 with nothing queued', () => {
  const { counts } = run('pending');
  assert.ok(counts.length >= 1);
  assert.deepEqual(counts, counts.map(() => 0));
});

// A lazily bound test add-on whose load hook leaves a poison value in the
// floating-point argument registers at each bind, as a binder that uses
// them would. MinGW's x64 stub keeps none of them across the bind;
// lld-link's ARM64 stub (Zig) keeps q0-q7.
test('a double survives its import\'s bind only where it is bound first, or the stub keeps it', {
  skip: process.platform !== 'win32' && 'Windows\' delay-load stub only',
}, () => {
  const probe = JSON.stringify(path.join(buildDir, 'test', 'float_args_probe.node'));
  const stubKeepsFloats = process.arch === 'arm64';
  const cases = [
    // [what, bound first, what arrives of 2.5]
    ['the first call binds', false, stubKeepsFloats ? 2.5 : 12345],
    ['bound at registration first', true, 2.5],
  ];
  for (const [what, bindFirst, expected] of cases) {
    // A fresh process each: the first call of an import binds it for good.
    const script = `const probe = require(${probe});
      ${bindFirst ? 'probe.bind();' : ''}
      console.log(JSON.stringify([probe.createDouble(2.5), probe.createDouble(2.5)]));`;
    const result = runNode(['-e', script]);
    assert.equal(result.status, 0, `${what}: ${result.stderr}`);
    // The second call goes straight to the host, whatever the first got.
    assert.deepEqual(lastJson(result), [expected, 2.5], what);
  }
});
