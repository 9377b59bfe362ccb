#!/usr/bin/env node
// Configures and builds the add-ons with CMake (release preset).
// --if-missing: do nothing when a prebuilt or built module already fits.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..');
const name = `${process.platform === 'win32' ? 'win' : process.platform}-${process.arch}.node`;

if (process.argv.includes('--if-missing')) {
  const found = ['prebuilds', path.join('build', 'Release')].some((dir) =>
    fs.existsSync(path.join(root, dir, name)));
  if (found) process.exit(0);
}

const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });
try {
  run(['--preset', 'release']);
  run(['--build', '--preset', 'release', '--parallel']);
} catch (err) {
  console.error(`wlan-watch: building ${name} failed (${err.message}); needs CMake 3.21+ and a C++17 compiler`);
  process.exit(1);
}
