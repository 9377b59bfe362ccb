'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, target, buildDir, runNode, lastJson } = require('./helpers');

const moduleFile = path.join(buildDir, `${target}.node`);

test('loading hands back the host\'s own exports object with addEventListener alone', () => {
  const fresh = { exports: {} };
  const given = fresh.exports;
  process.dlopen(fresh, moduleFile);
  assert.equal(fresh.exports, given);
  assert.deepEqual(Object.getOwnPropertyNames(given), ['addEventListener']);
  assert.deepEqual(Reflect.ownKeys(given), ['addEventListener']);
  const descriptor = Object.getOwnPropertyDescriptor(given, 'addEventListener');
  assert.equal(typeof descriptor.value, 'function');
  assert.equal(descriptor.writable && descriptor.enumerable && descriptor.configurable, true);

  const viaRequire = require(root);
  assert.deepEqual(Reflect.ownKeys(viaRequire), ['addEventListener']);
  assert.notEqual(viaRequire.addEventListener, given.addEventListener);
});

test('requiring the module leaves the global object as it was', () => {
  const script = `
    const before = Reflect.ownKeys(globalThis);
    require(${JSON.stringify(root)});
    console.log(JSON.stringify(Reflect.ownKeys(globalThis).filter((k) => !before.includes(k)).map(String)));`;
  const result = runNode(['-e', script]);
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(lastJson(result), []);
});

test('the files export their entry points alone, the module also its queued-calls count', () => {
  const { exportsOf } = require('../scripts/addon-exports');
  const exportsIn = (file) => [...(process.platform === 'win32'
    ? require('../scripts/targets/pe-info').peInfo(file).exports
    : require('../scripts/elf-needs').readElfNeeds(file).exports)].sort();
  assert.deepEqual(exportsIn(moduleFile),
    ['napi_register_module_v1', 'node_api_module_get_api_version_v1', 'wlan_watch_queued_calls']);
  for (const name of [`${target}.node`, `watch-${target}.node`, `sim-${target}.node`]) {
    const file = path.join(buildDir, name);
    assert.deepEqual(exportsIn(file), exportsOf(file), name);
  }
});

test('the function is unnamed, as the host leaves native functions without a name', () => {
  const { addEventListener } = require(root);
  assert.equal(addEventListener.name, '');
});

test('the module reports Node-API version 8 on every call', () => {
  const probe = require(path.join(buildDir, 'test', 'symbol_probe.node'));
  assert.deepEqual(probe.apiVersion(moduleFile), [8, 8, 8]);
});

test('errors from the native body are thrown by the call itself', () => {
  const { addEventListener } = require(root);
  let after = false;
  assert.throws(() => {
    addEventListener('wlan');
    after = true;
  }, { constructor: Error, message: 'Callback must be a function' });
  assert.equal(after, false);
});
