'use strict';
// The module against a real Wi-Fi stack: runs inside the machine of
// run-in-wifi-vm.sh (mac80211_hwsim, hostapd on the access point,
// wpa_supplicant on the station), with the listener on the nl80211 backend.
//
//   test/vm/run-in-wifi-vm.sh -- node --test test/vm/wifi-events.test.js
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { root, exitWhenDone } = require('../helpers');

const env = process.env;
const inVm = env.WIFI_VM === '1';

const SCAN = 'wlan_notification_acm_scan_complete';
const CONNECTED = 'wlan_notification_acm_connection_complete';
const DISCONNECTED = 'wlan_notification_acm_disconnected';
// Under emulation a scan or an association takes seconds.
const WAIT_MS = 30000;

function cli(tool, ctrl, iface, args) {
  return execFileSync(tool, ['-p', ctrl, '-i', iface, ...args], { encoding: 'utf8', timeout: 10000 }).trim();
}
const wpa = (...args) => cli('wpa_cli', env.WIFI_VM_WPA_CTRL, env.WIFI_VM_STA, args);
const hostapd = (...args) => cli('hostapd_cli', env.WIFI_VM_HOSTAPD_CTRL, env.WIFI_VM_AP, args);

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check) {
  const end = Date.now() + WAIT_MS;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(200);
  }
}

const wpaState = () => /^wpa_state=(.*)$/m.exec(wpa('status'))[1];

// Every call of one listener, in order.
class Recorder {
  constructor() {
    this.calls = [];
    this.listener = (error, event) => {
      this.calls.push(error ? `error: ${error.message}` : event.code);
    };
  }

  mark() {
    return this.calls.length;
  }

  since(mark) {
    return this.calls.slice(mark);
  }

  count(code, mark = 0) {
    return this.since(mark).filter((call) => call === code).length;
  }

  // The position of the first `code` from `mark` on.
  async next(code, mark, times = 1) {
    try {
      await until(`${times} × ${code}`, () => this.count(code, mark) >= times);
    } catch (err) {
      err.message += `; calls since: ${JSON.stringify(this.since(mark))}`;
      throw err;
    }
    return mark + this.since(mark).indexOf(code);
  }
}

describe('real Wi-Fi events through nl80211', { skip: !inVm && 'runs inside test/vm/run-in-wifi-vm.sh' }, () => {
  exitWhenDone();
  const { addEventListener } = require(root);
  const first = new Recorder();
  const second = new Recorder();
  const staAddress = inVm ? fs.readFileSync(`/sys/class/net/${env.WIFI_VM_STA}/address`, 'utf8').trim() : '';

  test('a triggered scan gives scan_complete', async () => {
    addEventListener(null, first.listener);
    assert.equal(wpa('scan'), 'OK');
    await first.next(SCAN, 0);
    assert.deepEqual(first.calls.filter((call) => call.startsWith('error')), []);
  });

  // Still quiet here: no network enabled, so wpa_supplicant does not scan
  // by itself, and the only scan is ours; this one by another program.
  test('each registration is reported to on its own', async () => {
    addEventListener(null, second.listener);
    const before = first.mark();
    execFileSync('iw', ['dev', env.WIFI_VM_STA, 'scan', 'trigger'], { timeout: 10000 });
    await second.next(SCAN, 0, 2);
    assert.equal(first.count(SCAN, before), 0);
  });

  test('enabling the network gives connection_complete', async () => {
    const mark = second.mark();
    assert.equal(wpa('enable_network', '0'), 'OK');
    await second.next(CONNECTED, mark);
    assert.equal(second.count(DISCONNECTED, mark), 0, JSON.stringify(second.since(mark)));
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
  });

  test('wpa_cli disconnect gives disconnected', async () => {
    const mark = second.mark();
    assert.equal(wpa('disconnect'), 'OK');
    await second.next(DISCONNECTED, mark);
    assert.equal(wpaState(), 'DISCONNECTED');
  });

  test('a deauthentication by the access point gives disconnected, the reconnection connection_complete', async () => {
    let mark = second.mark();
    assert.equal(wpa('reconnect'), 'OK');
    await second.next(CONNECTED, mark);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');

    mark = second.mark();
    assert.match(hostapd('deauthenticate', staAddress), /OK/);
    const lost = await second.next(DISCONNECTED, mark);
    // wpa_supplicant comes back by itself.
    await second.next(CONNECTED, lost);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
  });

  test('a wrong passphrase gives connection_complete, then disconnected', async () => {
    let mark = second.mark();
    assert.equal(wpa('disable_network', '0'), 'OK');
    await second.next(DISCONNECTED, mark);

    const id = wpa('add_network');
    assert.match(id, /^\d+$/);
    for (const [name, value] of [['ssid', `"${env.WIFI_VM_SSID}"`], ['key_mgmt', 'WPA-PSK'],
      ['psk', '"not-the-passphrase"'], ['scan_freq', '2412']]) {
      assert.equal(wpa('set_network', id, name, value), 'OK');
    }
    mark = second.mark();
    assert.equal(wpa('enable_network', id), 'OK');
    // The association succeeds; the 4-way handshake then fails.
    const connected = await second.next(CONNECTED, mark);
    await second.next(DISCONNECTED, connected);
    assert.equal(wpa('disable_network', id), 'OK');
  });

  test('with the controller loaded, new listeners use the simulated service; the system\'s registrations go on', async () => {
    const sim = require(path.join(root, 'sim'));
    const third = new Recorder();
    addEventListener(null, third.listener);
    assert.equal(sim.notify(8, 21), 1);
    await third.next(DISCONNECTED, 0);
    assert.deepEqual(sim.stats(), { openHandles: 1, registrations: 1, callbacks: 1 });

    const mark = third.mark();
    assert.equal(wpa('scan'), 'OK');
    await third.next(SCAN, mark, 2);
  });
});
