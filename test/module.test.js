'use strict';
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { root, target, buildDir, runNode, lastJson } = require('./helpers');

const moduleFile = path.join(buildDir, `${target}.node`);

test('loading hands back the host\'s own exports object with one enumerable property', () => {
  const fresh = { exports: {} };
  const given = fresh.exports;
  process.dlopen(fresh, moduleFile);
  assert.equal(fresh.exports, given);
  assert.deepEqual(Object.keys(given), ['addEventListener']);
  const descriptor = Object.getOwnPropertyDescriptor(given, 'addEventListener');
  assert.equal(typeof descriptor.value, 'function');
  assert.equal(descriptor.writable && descriptor.enumerable && descriptor.configurable, true);
  // The count that index.js hands to the simulated service's settle().
  assert.deepEqual(Reflect.ownKeys(given), ['addEventListener', 'queuedCalls']);
  const count = Object.getOwnPropertyDescriptor(given, 'queuedCalls');
  assert.equal(typeof count.value, 'function');
  assert.equal(count.writable || count.enumerable || count.configurable, false);

  const viaRequire = require(root);
  assert.deepEqual(Reflect.ownKeys(viaRequire), ['addEventListener']);
  assert.notEqual(viaRequire.addEventListener, given.addEventListener);
});

describe('the count of queued calls, registered for settle()', () => {
  const key = "Symbol.for('wlan-watch.pending')";
  const cases = [
    // [what, code run before require, expected description of the registry]
    ['no registry yet: an array is made', '', { length: 1, firstIsOther: false }],
    ['another module\'s registry: ours is appended', `globalThis[${key}] = [() => 7];`, { length: 2, firstIsOther: true }],
  ];
  for (const [what, before, expected] of cases) {
    test(what, () => {
      const script = `${before}
        const wlan = require(${JSON.stringify(root)});
        const registry = globalThis[${key}];
        const ours = registry[registry.length - 1];
        console.log(JSON.stringify({
          length: registry.length,
          firstIsOther: registry.length > 1 && registry[0]() === 7,
          count: ours(),
          keys: Reflect.ownKeys(wlan),
        }));`;
      const result = runNode(['-e', script]);
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(lastJson(result), { ...expected, count: 0, keys: ['addEventListener'] });
    });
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
