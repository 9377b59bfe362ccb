'use strict';
// What Windows documents beyond the three notifications, through the public
// API against the simulated service (on Linux, and under Wine with the
// stand-in in system32): the handle cap, location consent, the service
// stopping, and recordings replayed.
const { test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, turns, exitWhenDone } = require('./helpers');

const sim = require(`${root}/sim`);
const { addEventListener } = require(root);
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
