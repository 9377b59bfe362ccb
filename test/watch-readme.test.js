'use strict';
// The README's node:test recipe, as it stands: run by `node --test` in a
// child process, it passes and the process ends by itself.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { root } = require('./helpers');

test('the README\'s node:test file passes and ends by itself', (t) => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const block = /```js\n(\/\/ test\/wifi\.test\.js\n[\s\S]*?)```/.exec(readme);
  assert.ok(block, 'the README has the recipe');
  // Inside the package, where 'wlan-watch/...' resolves to this checkout.
  const dir = fs.mkdtempSync(path.join(root, 'build', 'readme-recipe-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'wifi.test.js');
  fs.writeFileSync(file, block[1]);
  // Without the parent's test context, the child reports in TAP of its own.
  const env = { ...process.env };
  delete env.NODE_TEST_CONTEXT;
  const result = spawnSync(process.execPath, ['--test', '--test-reporter=tap', file],
    { encoding: 'utf8', timeout: 60000, env });
  assert.equal(result.signal, null, `did not end by itself: ${result.stdout}${result.stderr}`);
  assert.equal(result.status, 0, result.stdout + result.stderr);
  assert.match(result.stdout, /# pass 1\n/);
  assert.match(result.stdout, /# fail 0\n/);
});
