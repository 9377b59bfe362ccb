'use strict';
// Where index.js and sim/index.js find the native add-ons, tried on copies
// of the package laid out as a development checkout and as an installed
// package, in child processes.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, target, buildDir, runNode, runFixture, lastJson } = require('./helpers');

const linux = process.platform === 'linux';
// On Linux the stand-in library beside them. On Windows the controller's
// wlanapi.dll, the test build's stand-in, is where the system's would be
// (the tests' Wine prefix puts it into system32), never beside the module.
const addonFiles = [`${target}.node`, `sim-${target}.node`, ...(linux ? ['libwlanapi.so'] : [])];
const shippedDir = `prebuilds/${target}`;

// A copy of the package's JavaScript with the built add-ons in the given
// folders (relative to the copy).
function layout(t, { folders = [], broken = [], foreign = {} } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-loader-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'sim'));
  for (const file of ['index.js', 'binding.js', 'target.js', 'result-names.js', 'sim/index.js']) {
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  for (const folder of folders) {
    fs.mkdirSync(path.join(dir, folder), { recursive: true });
    for (const file of addonFiles) fs.copyFileSync(path.join(buildDir, file), path.join(dir, folder, file));
  }
  for (const file of broken) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), 'not an add-on');
  }
  // file: the first bytes of a built file for another machine.
  for (const [file, bytes] of Object.entries(foreign)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), bytes);
  }
  return dir;
}

function load(dir, flags = [], env = {}) {
  return lastJson(runFixture('loader-child.js', [dir, flags.join(',')], { env: { WLAN_WATCH_BUILD_DIR: '', ...env } }));
}

test('the module and the controller come from one folder: a local build first, else the prebuild', (t) => {
  const cases = [
    { name: 'installed package', folders: [shippedDir], from: shippedDir },
    { name: 'development checkout', folders: ['build/Release'], from: 'build/Release' },
    { name: 'checkout with an old prebuild', folders: [shippedDir, 'build/Release'], from: 'build/Release' },
  ];
  for (const { name, folders, from } of cases) {
    const out = load(layout(t, { folders }), ['sim']);
    assert.deepEqual(out.keys, ['addEventListener'], name);
    assert.deepEqual(out.loaded.sort(), [`${from}/${target}.node`, `${from}/sim-${target}.node`].sort(), name);
  }
});

test('a prebuild and its controller drive one simulated service from an installed layout', (t) => {
  const out = load(layout(t, { folders: [shippedDir] }), ['event']);
  assert.equal(out.event, 'wlan_notification_acm_connection_complete');
});

test('with nothing to load, the error names the target, every file looked for and the build command', (t) => {
  const dir = layout(t);
  const { error } = load(dir);
  assert.equal(error.code, 'WLAN_WATCH_NO_BINARY');
  assert.ok(error.message.includes(target), error.message);
  assert.ok(error.message.includes(path.join(dir, 'build', 'Release', `${target}.node`)), error.message);
  assert.ok(error.message.includes(path.join(dir, 'prebuilds', target, `${target}.node`)), error.message);
  assert.match(error.message, /npm run build/);
});

test('WLAN_WATCH_BUILD_DIR is the only folder tried when set', (t) => {
  const dir = layout(t, { folders: ['build/Release', 'build/asan'] });
  assert.deepEqual(load(dir, ['sim'], { WLAN_WATCH_BUILD_DIR: path.join(dir, 'build/asan') }).loaded.sort(),
    [`build/asan/${target}.node`, `build/asan/sim-${target}.node`].sort());
  const { error } = load(dir, [], { WLAN_WATCH_BUILD_DIR: path.join(dir, 'build/none') });
  assert.equal(error.code, 'WLAN_WATCH_NO_BINARY');
  assert.ok(error.message.includes(path.join(dir, 'build', 'none', `${target}.node`)), error.message);
  assert.ok(!error.message.includes('prebuilds'), error.message);
});

test('a prebuild that does not load is reported as such, with the loader\'s error as the cause', (t) => {
  const { error } = load(layout(t, { broken: [`${shippedDir}/${target}.node`] }));
  assert.equal(error.code, 'WLAN_WATCH_LOAD_FAILED');
  assert.ok(error.message.includes(path.join('prebuilds', target, `${target}.node`)), error.message);
  assert.equal(typeof error.cause, 'string');
});

test('a module built for another CPU or system is named as such, wherever it is found', (t) => {
  const other = process.arch === 'arm64' ? 'x64' : 'arm64';
  // The header of a Linux and of a Windows module for the other CPU.
  const elf = Buffer.alloc(64);
  elf.writeUInt32BE(0x7f454c46, 0);
  elf[4] = 2;
  elf[5] = 1;
  elf.writeUInt16LE(other === 'arm64' ? 183 : 62, 18);
  const pe = Buffer.alloc(0x100);
  pe.writeUInt16LE(0x5a4d, 0);
  pe.writeUInt32LE(0x80, 0x3c);
  pe.writeUInt32LE(0x4550, 0x80);
  pe.writeUInt16LE(other === 'arm64' ? 0xaa64 : 0x8664, 0x84);
  const native = process.platform === 'win32' ? pe : elf;
  for (const folder of [shippedDir, 'build/Release']) {
    const { error } = load(layout(t, { foreign: { [`${folder}/${target}.node`]: native } }));
    assert.equal(error.code, 'WLAN_WATCH_LOAD_FAILED', folder);
    assert.ok(error.message.includes(path.join(...folder.split('/'), `${target}.node`)), error.message);
    assert.ok(error.message.includes(`file for ${other}, and this Node.js is ${target}`), error.message);
    assert.doesNotMatch(error.message, /glibc/);
    assert.equal(typeof error.cause, 'string');
  }
  const { error } = load(layout(t, { foreign: { [`${shippedDir}/${target}.node`]: process.platform === 'win32' ? elf : pe } }));
  assert.match(error.message, process.platform === 'win32' ? /an ELF file for/ : /a Windows \(PE\) file for/);
});

test('on musl the prebuild is refused with its own error; a local build still loads', { skip: !linux }, (t) => {
  const { error } = load(layout(t, { folders: [shippedDir] }), ['musl']);
  assert.equal(error.code, 'WLAN_WATCH_UNSUPPORTED_LIBC');
  assert.match(error.message, /musl/);
  assert.match(error.message, /glibc 2\.28/);
  assert.deepEqual(load(layout(t, { folders: ['build/Release'] }), ['musl']).keys, ['addEventListener']);
});

test('on Windows without a controller beside the module, the controller says why it cannot run', (t) => {
  // The module copied under the Windows name: the controller is looked for beside it.
  const dir = layout(t);
  const winTarget = `win-${process.arch}`;
  fs.mkdirSync(path.join(dir, 'prebuilds', winTarget), { recursive: true });
  fs.copyFileSync(path.join(buildDir, `${target}.node`), path.join(dir, 'prebuilds', winTarget, `${winTarget}.node`));
  if (linux) fs.copyFileSync(path.join(buildDir, 'libwlanapi.so'), path.join(dir, 'prebuilds', winTarget, 'libwlanapi.so'));
  const { error } = load(dir, ['win32', 'sim']);
  assert.equal(error.code, 'WLAN_WATCH_SIM_UNSUPPORTED');
  assert.match(error.message, /Native Wifi/);
});

test('ES modules import the module and the controller by name and by default', () => {
  const { pathToFileURL } = require('url');
  const url = (file) => JSON.stringify(pathToFileURL(path.join(root, file)).href);
  const names = ['notify', 'burst', 'stats', 'reset', 'setOpenResult', 'setRegisterResult', 'notifyNull',
    'addInterface', 'removeInterface', 'connect', 'disconnect', 'roam', 'scan', 'resetState', 'settle',
    'setLocationConsent', 'setHandleLimit', 'stopService', 'startService', 'setRadio', 'replay'];
  const source = `
    import { addEventListener } from ${url('index.js')};
    import wlan from ${url('index.js')};
    import * as sim from ${url('sim/index.js')};
    import { ${names.join(', ')} } from ${url('sim/index.js')};
    console.log(JSON.stringify({
      same: wlan.addEventListener === addEventListener && typeof addEventListener === 'function',
      defaultKeys: Object.keys(wlan),
      // Node 23+ adds 'module.exports' beside 'default' to every CommonJS namespace.
      named: Object.keys(sim).filter((k) => k !== 'default' && k !== 'module.exports').sort(),
      bound: notify === sim.default.notify && typeof ${names.join(" === 'function' && typeof ")} === 'function',
    }));
    process.exit(0);`;
  const out = lastJson(runNode(['--input-type=module', '-e', source]));
  assert.deepEqual(out, { same: true, defaultKeys: ['addEventListener'], named: [...names].sort(), bound: true });
});
