#!/usr/bin/env node
// Builds the add-ons from source with CMake (release preset) into
// build/Release, which index.js prefers to a shipped prebuild.
// --tests: also the test-only add-ons (npm test).
// --if-missing: do nothing when a built module or a fitting prebuild exists.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const { targetOf } = require('../target');

const root = path.join(__dirname, '..');
const target = targetOf();
const name = `${target}.node`;

if (process.argv.includes('--if-missing')) {
  const found = [path.join('build', 'Release', name), path.join('prebuilds', target, name)].some((file) =>
    fs.existsSync(path.join(root, file)));
  if (found) process.exit(0);
}

const tests = process.argv.includes('--tests') ? 'ON' : 'OFF';
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });
try {
  run(['--preset', 'release', `-DWLAN_WATCH_TESTS=${tests}`]);
  run(['--build', '--preset', 'release', '--parallel']);
} catch (err) {
  console.error(`wlan-watch: building ${name} failed (${err.message}); needs CMake 3.21+ and a C++17 compiler`);
  process.exit(1);
}
