'use strict';
// The watcher's registration contexts (platform/native_wifi/context_slots.cc,
// in a probe of its own): a notification's callback finds its source without
// a lock, and one that comes after the source closed finds nothing.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { buildDir } = require('./helpers');

const skip = process.platform === 'win32' && 'the probe is built on Linux alone';
const slots = skip ? null : require(path.join(buildDir, 'test', 'context_slots_probe.node'));

test('a context finds its source until given back, then nothing, also once its slot names another source', { skip }, () => {
  assert.deepEqual(slots.lifecycle(), { open: true, given: false, sameSlot: true, old: false, reused: true });
});

test('past the last slot a context is refused (0); one given back can be taken again', { skip }, () => {
  assert.deepEqual(slots.full(), { taken: 1024, again: true });
});

test('a look-up while slots are taken and given back never finds another context\'s source', { skip }, () => {
  assert.equal(slots.racing(200000), 0);
});
