'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, target, buildDir } = require('./helpers');

const moduleFile = path.join(buildDir, `${target}.node`);

test('loading hands back the host\'s own exports object with one property', () => {
  const fresh = { exports: {} };
  const given = fresh.exports;
  process.dlopen(fresh, moduleFile);
  assert.equal(fresh.exports, given);
  assert.deepEqual(Reflect.ownKeys(given), ['addEventListener']);
  const descriptor = Object.getOwnPropertyDescriptor(given, 'addEventListener');
  assert.equal(typeof descriptor.value, 'function');
  assert.equal(descriptor.writable && descriptor.enumerable && descriptor.configurable, true);

  const viaRequire = require(root);
  assert.deepEqual(Reflect.ownKeys(viaRequire), ['addEventListener']);
  assert.notEqual(viaRequire.addEventListener, given.addEventListener);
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
