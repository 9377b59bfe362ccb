'use strict';
// Windows itself, not Wine: the module against the system's own Native Wifi
// library, as on a CI runner (.github/workflows/ci.yml sets
// WLAN_WATCH_SYSTEM_WIFI=1). Runners have no Wireless LAN Service, and some
// no wlanapi.dll at all: either way a listener gets exactly one session
// error, "wlan open handle error", after addEventListener returned.
// WLAN_WATCH_MODULE names the module to try (default: the suite's build).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { target, buildDir, runNode, lastJson } = require('../helpers');

const skip = process.platform !== 'win32' || process.env.WLAN_WATCH_SYSTEM_WIFI !== '1'
  ? 'needs Windows itself (WLAN_WATCH_SYSTEM_WIFI=1)' : false;
const moduleFile = process.env.WLAN_WATCH_MODULE || path.join(buildDir, `${target}.node`);

// What the system offers: the library in System32, and the service's state
// ("RUNNING", "STOPPED", or null where it is not installed).
function system() {
  const dll = fs.existsSync(path.join(process.env.SystemRoot || 'C:\\Windows', 'System32', 'wlanapi.dll'));
  const query = spawnSync('sc.exe', ['query', 'WlanSvc'], { encoding: 'utf8' });
  const state = /STATE\s*:\s*\d+\s+(\w+)/.exec(query.stdout || '');
  return { dll, service: state ? state[1] : null };
}

test('without the Wireless LAN Service or its library the listener gets exactly the open error', { skip }, (t) => {
  const found = system();
  if (found.dll && found.service === 'RUNNING') return t.skip('the Wireless LAN Service runs here: a real Wi-Fi host');
  const result = runNode([path.join(__dirname, '..', 'fixtures', 'windows-host.js'), moduleFile]);
  assert.equal(result.status, 0, result.stderr);
  const out = lastJson(result);
  assert.deepEqual(out.calls, [{ returned: true, args: [{ message: 'wlan open handle error' }] }],
    `wlanapi.dll ${found.dll ? 'present' : 'missing'}, WlanSvc ${found.service || 'not installed'}`);
});

test('the module is this machine\'s own: its PE header names this CPU', { skip }, () => {
  const { fileTarget } = require('../../target');
  assert.deepEqual(fileTarget(moduleFile) && fileTarget(moduleFile).arch, process.arch);
});
