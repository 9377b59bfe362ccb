'use strict';
// Windows under Wine: the module against Wine's own Native Wifi library, and
// in a host executable that is not named node.exe. Run by
// scripts/targets/win-x64.sh, which sets WLAN_WATCH_WINE=1.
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

// The module alone in a folder of its own: no stand-in wlanapi.dll beside
// it, so Windows resolves WLANAPI.dll to the system's (Wine's).
function isolatedModule(dir) {
  const file = path.join(dir, 'module', `${target}.node`);
  fs.mkdirSync(path.dirname(file));
  fs.copyFileSync(path.join(buildDir, `${target}.node`), file);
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

test('against Wine\'s wlanapi.dll the listener gets exactly one registration error', { skip }, () => {
  withTempDir((dir) => {
    const result = run(process.execPath, [fixture('windows-host.js'), isolatedModule(dir)]);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(lastJson(result), { host: 'node.exe', calls: wineResult });
  });
});

test('in a host not named node.exe the module binds to that host and works', { skip }, () => {
  withTempDir((dir) => {
    const host = renamedHost(dir);
    const result = run(host, [fixture('windows-host.js'), isolatedModule(dir)]);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(lastJson(result), { host: 'wlan-host.exe', calls: wineResult });
  });
});

test('without the hook, lazily bound imports fail in that host with the loader\'s exception', { skip }, () => {
  withTempDir((dir) => {
    const probe = path.join(buildDir, 'test', 'unbound_probe.node');
    const normal = run(process.execPath, [fixture('windows-unbound.js'), probe]);
    assert.deepEqual(lastJson(normal), { value: 'bound' });

    const renamed = run(renamedHost(dir), [fixture('windows-unbound.js'), probe]);
    // VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND)
    assert.equal(renamed.status >>> 0, 0xc06d007e, `${renamed.stdout}\n${renamed.stderr}`);
  });
});
