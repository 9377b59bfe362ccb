'use strict';
// The watcher's rules that differ by OS, each run in a child process that
// has process.platform set to that OS: how an interface name matches, and
// what a session error says to do.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { hasWifiStack, runFixture, lastJson } = require('./helpers');

const scan = (name) => ['scan-complete', name];
const usb = [['interface-added', 'USB Wi-Fi'], scan('USB Wi-Fi')];
// [case, what Linux gives, what Windows gives]; the fixture names the cases.
const names = [
  // Windows' aliases ignore case, Linux's interface names do not.
  ['by name, another case', ['WLAN_WATCH_NO_INTERFACE'], [scan('Wi-Fi')]],
  ['by name, exact', [scan('Wi-Fi')], [scan('Wi-Fi')]],
  // Without waitForInterface a name must exist when the watcher starts.
  ['an absent name', ['WLAN_WATCH_NO_INTERFACE'], ['WLAN_WATCH_NO_INTERFACE']],
  // With it the adapter's arrival binds the watcher: its records from then
  // on, and no other adapter's.
  ['waiting, arrives', usb, usb],
  ['waiting, arrives in another case', [], usb],
  ['waiting, present already', [scan('Wi-Fi')], [scan('Wi-Fi')]],
  ['waiting, present already in another case', [], [scan('Wi-Fi')]],
];

// Under Wine the simulated adapters have no alias: Wine's IP helper knows
// none of them.
const noNames = process.platform === 'win32' && 'the simulated adapters have no names here';

for (const [platform, column] of [['linux', 1], ['win32', 2]]) {
  test(`interface names as on ${platform}: matched ${platform === 'win32' ? 'without regard to case' : 'exactly'}; waitForInterface awaits the adapter`, { skip: noNames }, () => {
    const result = runFixture('watch-platform.js', [platform, 'names']);
    assert.equal(result.status, 0, result.stderr);
    const got = lastJson(result);
    assert.deepEqual(Object.keys(got), names.map((row) => row[0]));
    for (const row of names) assert.deepEqual(got[row[0]], row[column], row[0]);
  });
}

// Without the simulator, and where the kernel has no Wi-Fi stack, the
// session cannot open: code, errno and syscall stay Windows', the message
// says what it means here and what to do.
const advice = [
  ['linux', /^wlan-watch\/watch: no nl80211 Wi-Fi stack: no Wi-Fi driver is loaded; to simulate one, set WLAN_WATCH_SIMULATE=1 or load require\('wlan-watch\/sim'\) \(WlanOpenHandle failed: ERROR_SERVICE_NOT_ACTIVE \(1062\)\)$/],
  ['win32', /^wlan-watch\/watch: the WLAN AutoConfig service \(Wlansvc\) is not running: start it .*\(WlanOpenHandle failed: ERROR_SERVICE_NOT_ACTIVE \(1062\)\)$/],
];
for (const [platform, message] of advice) {
  test(`no Wi-Fi session as on ${platform}: the message says what to do; code, errno and syscall as before`,
    { skip: hasWifiStack && 'this machine has a Wi-Fi stack' }, () => {
      const result = runFixture('watch-platform.js', [platform, 'errors'], { env: { WLAN_WATCH_SIMULATE: '' } });
      assert.equal(result.status, 0, result.stderr);
      const got = lastJson(result);
      for (const from of ['watch', 'interfaces']) {
        const { code, errno, syscall } = got[from];
        assert.deepEqual({ code, errno, syscall }, { code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062, syscall: 'WlanOpenHandle' });
        assert.match(got[from].message, message, from);
      }
    });
}
