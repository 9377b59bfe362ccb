'use strict';
// The watcher's rules that differ by OS, each run in a child process that
// has process.platform set to that OS: how an interface name matches, and
// what a session error says to do; and the warning of Linux's radio
// switches that cannot be read.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { root, hasWifiStack, runFixture, lastJson } = require('./helpers');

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

// Where Linux's radio switches cannot be read (/dev/rfkill: the test build's
// hook stands in for its failed open, on the simulated session), the first
// watcher of the process that listens for 'warning' is told, once; a watcher
// without a listener takes nothing from it, and the records still come.
const radioHooks = require(`${root}/binding`).loadWatcher().testHooks;
test('the radio unavailable: one warning WLAN_WATCH_RADIO_UNAVAILABLE per process, to the first watcher listening; records go on',
  { skip: !radioHooks && 'a build without the test hooks' }, () => {
    const cases = [
      [13, 'this user may not read /dev/rfkill (EACCES)'],
      [2, 'the kernel has no /dev/rfkill (ENOENT)'],
      [24, '/dev/rfkill cannot be opened (errno 24)'],
    ];
    for (const [errno, what] of cases) {
      const result = runFixture('radio-warning-child.js', [String(errno)]);
      assert.equal(result.status, 0, result.stderr);
      const message = `wlan-watch/watch: no radio records: ${what}, where Linux tells of the radios' switches (rfkill); ` +
        'every other record still comes';
      const warning = { name: 'WlanWatchWarning', code: 'WLAN_WATCH_RADIO_UNAVAILABLE', errno, syscall: 'open',
        path: '/dev/rfkill', message };
      assert.deepEqual(lastJson(result), [
        { name: 'no listener', warnings: [], kinds: ['scan-complete'] },
        { name: 'first listening', warnings: [warning], kinds: ['scan-complete'] },
        { name: 'second listening', warnings: [], kinds: ['scan-complete'] },
        { name: 'worker', warnings: [], kinds: null },
      ], `errno ${errno}`);
    }
  });
