'use strict';
// wlan-watch/watch: found by the first module's loader, beside the module
// in use, with its coded error where it is missing; named ES exports.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { root, target, buildDir, runNode, lastJson } = require('./helpers');

const linux = process.platform === 'linux';

// A copy of the package's JavaScript with the given add-ons in `folder`.
function layout(t, folder, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-watcher-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const file of ['index.js', 'binding.js', 'target.js', 'result-names.js', 'watch/index.js']) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  fs.mkdirSync(path.join(dir, folder), { recursive: true });
  for (const file of files) fs.copyFileSync(path.join(buildDir, file), path.join(dir, folder, file));
  return dir;
}

function requireWatch(dir) {
  const source = `
    const path = require('path');
    const out = {};
    try {
      out.keys = Object.keys(require(${JSON.stringify(path.join(dir, 'watch'))}));
      out.loaded = Object.keys(require.cache).filter((file) => file.endsWith('.node'))
        .map((file) => path.relative(${JSON.stringify(dir)}, file).split(path.sep).join('/'));
    } catch (err) {
      out.error = { code: err.code, message: err.message };
    }
    console.log(JSON.stringify(out));`;
  return lastJson(runNode(['-e', source], { env: { WLAN_WATCH_BUILD_DIR: '' } }));
}

const stub = linux ? ['libwlanapi.so'] : [];

test('the watcher module comes from the folder of the module in use', (t) => {
  for (const folder of [`prebuilds/${target}`, 'build/Release']) {
    const dir = layout(t, folder, [`${target}.node`, `watch-${target}.node`, ...stub]);
    assert.deepEqual(requireWatch(dir), { keys: ['watch', 'interfaces'], loaded: [`${folder}/watch-${target}.node`] });
  }
});

test('without a watcher module beside the module: WLAN_WATCH_NO_BINARY naming the file it looked for', (t) => {
  const dir = layout(t, 'build/Release', [`${target}.node`, ...stub]);
  const { error } = requireWatch(dir);
  assert.equal(error.code, 'WLAN_WATCH_NO_BINARY');
  assert.ok(error.message.includes(path.join(dir, 'build', 'Release', `watch-${target}.node`)), error.message);
});

test('ES modules import watch and interfaces by name', () => {
  const url = JSON.stringify(pathToFileURL(path.join(root, 'watch', 'index.js')).href);
  const source = `
    import { watch, interfaces } from ${url};
    import * as namespace from ${url};
    console.log(JSON.stringify({
      types: [typeof watch, typeof interfaces],
      // Node 23+ adds 'module.exports' beside 'default' to every CommonJS namespace.
      named: Object.keys(namespace).filter((k) => k !== 'default' && k !== 'module.exports').sort(),
    }));`;
  assert.deepEqual(lastJson(runNode(['--input-type=module', '-e', source])),
    { types: ['function', 'function'], named: ['interfaces', 'watch'] });
});
