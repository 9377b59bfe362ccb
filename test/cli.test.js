'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, hasWifiStack, runNode } = require('./helpers');

const bin = path.join(root, 'bin', 'wlan-watch.js');
const cycle = ['wlan_notification_acm_scan_complete', 'wlan_notification_acm_connection_complete',
  'wlan_notification_acm_disconnected'];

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

test('errors are printed as "error: <message>"; bad options exit with status 2', () => {
  // Without the controller (and without a Wi-Fi stack) no session opens.
  if (!hasWifiStack) {
    const result = runNode([bin, '--count', '1']);
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stdout, /^\d{4}-\d\d-\d\dT[\d:.]+Z error: wlan open handle error\n$/);
  }

  for (const args of [['--bogus'], ['--cycles', '2'], ['--simulate', '--cycles', '0'], ['--count', 'x']]) {
    const bad = runNode([bin, ...args]);
    assert.equal(bad.status, 2, args.join(' '));
    assert.match(bad.stderr, /^wlan-watch: .*\n\nUsage: wlan-watch/);
  }
});
