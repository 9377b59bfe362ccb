'use strict';
// Windows under Wine: where the module takes Native Wifi from (the system
// folder alone, whatever lies beside the module), what it does where there
// is none, and the module in a host executable that is not named node.exe.
// Run by scripts/targets/win-x64.sh and win-arm64.sh with WLAN_WATCH_WINE=1,
// once for each wlanapi.dll the prefix can give (WLAN_WATCH_WINE_WLANAPI):
//   wine     Wine's own (WINEDLLOVERRIDES wlanapi=b)
//   standin  the stand-in, which the scripts put into the prefix's system32,
//            where the system's own would be (wlanapi=n)
//   none     none at all (wlanapi=d)
// Wine gives every process it starts the load order it was started with, so
// one run of this file sees one of them.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { target, buildDir, lastJson } = require('../helpers');

const skip = process.platform !== 'win32' || process.env.WLAN_WATCH_WINE !== '1'
  ? 'needs Windows under Wine (npm run test:win-x64)' : false;
const fixture = (name) => path.join(__dirname, '..', 'fixtures', name);
const systemWlanapi = path.join(process.env.SystemRoot || 'C:\\windows', 'system32', 'wlanapi.dll');
const wlanapi = process.env.WLAN_WATCH_WINE_WLANAPI || 'wine';
const onlyWine = skip || (wlanapi !== 'wine' && 'runs against Wine\'s own wlanapi.dll');

// The module in a folder of its own, with a wlanapi.dll beside it (a copy
// of the stand-in): the loader's ordinary search would take that one first.
function isolatedModule(dir) {
  const file = path.join(dir, 'module', `${target}.node`);
  fs.mkdirSync(path.dirname(file));
  fs.copyFileSync(path.join(buildDir, `${target}.node`), file);
  fs.copyFileSync(systemWlanapi, path.join(dir, 'module', 'wlanapi.dll'));
  return file;
}

// A copy of this node.exe under another name, in a folder without node.exe.
function renamedHost(dir) {
  const file = path.join(dir, 'host', 'wlan-host.exe');
  fs.mkdirSync(path.dirname(file));
  fs.copyFileSync(process.execPath, file);
  assert.equal(fs.existsSync(path.join(dir, 'host', 'node.exe')), false);
  return file;
}

function run(host, args) {
  const result = spawnSync(host, args, { encoding: 'utf8', timeout: 120000 });
  if (result.error) throw result.error;
  return result;
}

function withTempDir(fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-win-'));
  try {
    return fn(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20 });
  }
}

// Wine 8 opens a client handle, and its WlanRegisterNotification is a stub
// that fails (120): one session error, after addEventListener returned.
const wineResult = [{ returned: true, args: [{ message: 'wlan rigister notification error' }] }];
const probe = path.join(buildDir, 'test', 'module_path_probe.node');

// What the listener receives, and the path of the wlanapi.dll loaded, from each.
const expected = {
  wine: { calls: wineResult, loaded: systemWlanapi },
  // The controller (from the build, with no wlanapi.dll beside it) starts
  // the simulated service, and the module's session reaches it.
  standin: {
    controller: path.join(buildDir, `sim-${target}.node`),
    calls: [{ returned: true, args: [null, { type: 'wlan', code: 'wlan_notification_acm_connection_complete' }] }],
    loaded: systemWlanapi,
  },
  // The module still loads; the session cannot open.
  none: { calls: [{ returned: true, args: [{ message: 'wlan open handle error' }] }], loaded: null },
}[wlanapi];

test(`Native Wifi comes from the system folder alone (${wlanapi}), never from beside the module`, { skip }, () => {
  assert.ok(expected, `WLAN_WATCH_WINE_WLANAPI=${wlanapi}: one of wine, standin, none`);
  withTempDir((dir) => {
    const args = [fixture('windows-host.js'), isolatedModule(dir), `--probe=${probe}`];
    if (expected.controller) args.push(`--controller=${expected.controller}`);
    const result = run(process.execPath, args);
    assert.equal(result.status, 0, result.stderr);
    const { calls, wlanapi: loaded } = lastJson(result);
    assert.deepEqual({ calls, loaded: loaded && loaded.toLowerCase() },
      { calls: expected.calls, loaded: expected.loaded && expected.loaded.toLowerCase() });
  });
});

// The watcher against each: an 'error' with the failed call's code and
// Windows' number, then 'close', and the process ends by itself; against
// the stand-in (its simulated service started), a scan's record.
const watcherExpected = {
  wine: {
    events: [{ event: 'error', code: 'WLAN_WATCH_REGISTER_FAILED', errno: 120 }, { event: 'close' }],
    interfaces: { list: [] },
  },
  // The alias comes from the system's IP helper, which knows nothing of the
  // simulated adapter: no name.
  standin: {
    sim: true,
    events: [{ event: 'scan-complete' }, { event: 'close' }],
    interfaces: { list: [{ id: '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', name: null }] },
  },
  none: {
    events: [{ event: 'error', code: 'WLAN_WATCH_OPEN_FAILED', errno: 126 }, { event: 'close' }],
    interfaces: { error: { code: 'WLAN_WATCH_OPEN_FAILED', errno: 126 } },
  },
}[wlanapi];

test(`a watcher against Native Wifi from the system folder (${wlanapi})`, { skip }, () => {
  const { sim, ...want } = watcherExpected;
  const result = run(process.execPath, [fixture('windows-watch.js'), ...(sim ? ['sim'] : [])]);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(lastJson(result), want);
});

test('in a host not named node.exe the module binds to that host and works', { skip: onlyWine }, () => {
  withTempDir((dir) => {
    const host = renamedHost(dir);
    const result = run(host, [fixture('windows-host.js'), isolatedModule(dir)]);
    assert.equal(result.status, 0, result.stderr);
    const { host: name, calls } = lastJson(result);
    assert.deepEqual({ host: name, calls }, { host: 'wlan-host.exe', calls: wineResult });
  });
});

test('without the hook, lazily bound imports fail in that host with the loader\'s exception', { skip: onlyWine }, () => {
  withTempDir((dir) => {
    const probe = path.join(buildDir, 'test', 'unbound_probe.node');
    const normal = run(process.execPath, [fixture('windows-unbound.js'), probe]);
    assert.deepEqual(lastJson(normal), { value: 'bound' });

    const renamed = run(renamedHost(dir), [fixture('windows-unbound.js'), probe]);
    // VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND)
    assert.equal(renamed.status >>> 0, 0xc06d007e, `${renamed.stdout}\n${renamed.stderr}`);
  });
});
