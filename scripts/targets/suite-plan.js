#!/usr/bin/env node
'use strict';
// How the emulated targets run the suite's files (test/*.test.js):
//   node suite-plan.js <group> <package folder>
// prints the files of one group, one a line, as the package's test command
// names them:
//   shared    one process for all of them (node --test with the test
//             runner's isolation off). Their tests run no native code in
//             that process: they start child processes for it, or test
//             JavaScript alone. shared-process-guard.js, preloaded there,
//             fails the run where one loads an add-on after all.
//   isolated  a process each, as `node --test` gives every file: every
//             file not named below, so a new file gets its own process
//             until it is listed here.
//   skipped   not run under emulation (why: node suite-plan.js why).
// Under emulation each node.exe start takes seconds; a file in the shared
// process saves its own.
const fs = require('fs');
const path = require('path');

// Checked by hand for what a shared process would carry from one file to
// another: none loads an add-on, the package, sim/ or watch/ into its own
// process, installs process handlers, changes process.env or the working
// folder, or ends its process.
const SHARED = [
  'build-script.test.js',
  'cli.test.js',
  'exit.test.js',
  'leaks.test.js',
  'loader.test.js',
  'prebuilds.test.js',
  'suite-plan.test.js',
  'target-scripts.test.js',
  'target.test.js',
  'types.test.js',
  'watch-loader.test.js',
  'watch-process.test.js',
  'workers.test.js',
];

// Files that load no native module anywhere, not even in a child, and test
// JavaScript that is the same on every target; npm test runs them natively.
const SKIPPED = {
  'package-tools.test.js': 'the packed-package check\'s reader of package-manager layouts, which runs on Linux alone',
};

function files(dir) {
  return fs.readdirSync(path.join(dir, 'test')).filter((f) => f.endsWith('.test.js')).sort();
}

function group(name, dir) {
  const all = files(dir);
  if (name === 'shared') return all.filter((f) => SHARED.includes(f));
  if (name === 'skipped') return all.filter((f) => f in SKIPPED);
  if (name === 'isolated') return all.filter((f) => !SHARED.includes(f) && !(f in SKIPPED));
  if (name === 'why') return all.filter((f) => f in SKIPPED).map((f) => `${f}: ${SKIPPED[f]}`);
  throw new Error(`no group ${name}: shared, isolated, skipped or why`);
}

if (require.main === module) {
  const [name, dir] = process.argv.slice(2);
  if (!name || !dir) {
    console.error('usage: suite-plan.js <shared|isolated|skipped|why> <package folder>');
    process.exit(2);
  }
  const listed = [...SHARED, ...Object.keys(SKIPPED)];
  const missing = listed.filter((f) => !files(dir).includes(f));
  if (missing.length) {
    console.error(`suite-plan.js names files that ${dir}/test does not hold: ${missing.join(', ')}`);
    process.exit(1);
  }
  const out = name === 'why' ? group(name, dir) : group(name, dir).map((f) => `test/${f}`);
  if (out.length) console.log(out.join('\n'));
}

module.exports = { SHARED, SKIPPED, group };
