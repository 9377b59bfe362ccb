'use strict';
// Review findings for wlan-watch/watch: each test fails on the code it was
// written against and passes once the fault is fixed. Not part of
// `npm test` (test/*.test.js); run with `node --test test/review-findings/`.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { root, runNode, lastJson, exitWhenDone } = require('../helpers');

const sim = require(`${root}/sim`);
const { watch } = require(`${root}/watch`);
exitWhenDone();

test('a session the service dropped is not joined silently: a new watcher gets records or an error', async () => {
  const old = watch();
  old.on('error', () => {});
  sim.reset(); // the service drops every handle and registration, the watchers' session with them
  const fresh = watch();
  const events = [];
  fresh.on('change', (record) => events.push(record.kind));
  fresh.on('error', (err) => events.push(`error ${err.code}`));
  try {
    sim.scan();
    await sim.settle();
    assert.notDeepEqual(events, [], 'the new watcher got neither the scan nor an error');
  } finally {
    old.close();
    fresh.close();
  }
});

// The sanitizer preset (CMakePresets.json "asan", which .ci/sanitize runs)
// builds with -fsanitize=undefined and -fno-sanitize-recover=all.
const asanDir = path.join(root, 'build', 'asan');
const asanRuntime = spawnSync('g++', ['-print-file-name=libasan.so'], { encoding: 'utf8' }).stdout.trim();
const haveAsan = fs.existsSync(path.join(asanDir, 'watch-linux-x64.node')) && fs.existsSync(asanRuntime);
test('the ASan+UBSan build opens and closes a watcher without a sanitizer report', { skip: !haveAsan && 'no build/asan (cmake --preset asan && cmake --build --preset asan)' }, () => {
  const script = `const sim = require(${JSON.stringify(`${root}/sim`)});
    const { watch } = require(${JSON.stringify(`${root}/watch`)});
    watch().close(); console.log('"closed"');`;
  const result = runNode(['-e', script], {
    env: { ...process.env, WLAN_WATCH_BUILD_DIR: asanDir, LD_PRELOAD: asanRuntime, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  assert.doesNotMatch(result.stderr, /runtime error/);
  assert.equal(result.status, 0, result.stderr);
});
