#!/usr/bin/env node
// Builds the module, the simulated service and the benchmark's add-ons
// (CMake preset "bench": the release build plus bench/).
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');

const root = path.join(__dirname, '..');
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: ['ignore', 2, 2] });
try {
  run(['--preset', 'bench']);
  run(['--build', '--preset', 'bench', '--parallel']);
} catch (err) {
  console.error(`wlan-watch bench: build failed (${err.message})`);
  process.exit(1);
}
