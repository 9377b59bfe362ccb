#!/usr/bin/env node
// Checks that every file of a Linux prebuild folder loads on glibc 2.28 or
// newer with nothing from the build machine: glibc symbol versions up to
// 2.28, no C++ runtime or libgcc of the system (GLIBCXX, CXXABI, GCC), only
// glibc's own libraries and the stand-in beside it ($ORIGIN), the folder's
// machine, and each add-on's own exports alone.
//   node scripts/check-linux-prebuild.js prebuilds/linux-x64 [...]
'use strict';
const fs = require('fs');
const path = require('path');
const { readElfNeeds } = require('./elf-needs');
const { exportsOf } = require('./addon-exports');

const GLIBC_FLOOR = [2, 28];
const SYSTEM_LIBRARIES = /^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|ld-linux-(x86-64|aarch64)\.so\.[12])$/;
const BESIDE = new Set(['libwlanapi.so']);
const MACHINE_OF_ARCH = { x64: 'x86_64', arm64: 'aarch64' };

function glibcAbove(version) {
  const m = /^GLIBC_(\d+)\.(\d+)(?:\.(\d+))?$/.exec(version);
  if (!m) return false;
  const [major, minor] = [Number(m[1]), Number(m[2])];
  return major > GLIBC_FLOOR[0] || (major === GLIBC_FLOOR[0] && minor > GLIBC_FLOOR[1]);
}

// The problems of one file, as sentences; none when it fits.
function problemsOf(file, machine) {
  const needs = readElfNeeds(file);
  const problems = [];
  if (machine && needs.machine !== machine) problems.push(`built for ${needs.machine}, not ${machine}`);
  for (const library of needs.needed) {
    if (!SYSTEM_LIBRARIES.test(library) && !BESIDE.has(library)) problems.push(`needs ${library}`);
  }
  for (const [library, versions] of Object.entries(needs.versions)) {
    for (const version of versions) {
      if (/^(GLIBCXX|CXXABI|GCC)_/.test(version)) problems.push(`needs ${version} (${library})`);
      else if (glibcAbove(version)) problems.push(`needs ${version}, above GLIBC_${GLIBC_FLOOR.join('.')}`);
      else if (!/^GLIBC_/.test(version)) problems.push(`needs ${version} (${library})`);
    }
  }
  const search = needs.runpath.filter((entry) => entry !== '$ORIGIN');
  if (search.length > 0) problems.push(`searches ${search.join(':')}`);
  const expected = exportsOf(file);
  const exported = [...needs.exports].sort();
  if (expected && exported.join() !== expected.join()) {
    problems.push(`exports ${exported.join(', ') || 'nothing'}, not ${expected.join(', ')}`);
  }
  return problems;
}

// { file: problems[] } for every file of a prebuild folder named <os>-<arch>.
function checkFolder(dir) {
  const arch = path.basename(dir).split('-')[1];
  const out = {};
  for (const name of fs.readdirSync(dir).sort()) {
    out[name] = problemsOf(path.join(dir, name), MACHINE_OF_ARCH[arch]);
  }
  return out;
}

module.exports = { problemsOf, checkFolder };

if (require.main === module) {
  const dirs = process.argv.slice(2);
  if (dirs.length === 0) {
    console.error('usage: check-linux-prebuild.js <prebuilds/linux-ARCH>...');
    process.exit(2);
  }
  let failed = false;
  for (const dir of dirs) {
    for (const [name, problems] of Object.entries(checkFolder(dir))) {
      const needs = readElfNeeds(path.join(dir, name));
      const glibc = Object.values(needs.versions).flat().filter((v) => v.startsWith('GLIBC_'));
      const newest = glibc.sort((a, b) => a.localeCompare(b, 'en', { numeric: true })).pop() || 'none';
      console.log(`${path.join(dir, name)}: ${needs.machine}, newest glibc version ${newest}, needs ${needs.needed.join(' ')}` +
        (problems.length ? `\n  FAIL: ${problems.join('; ')}` : ''));
      if (problems.length) failed = true;
    }
  }
  process.exit(failed ? 1 : 0);
}
