'use strict';
// The ELF reader behind the Linux prebuild check, against readelf and on a
// build that must fail it; then, where `npm run prebuilds` has made them,
// the shipped folders themselves.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { root, buildDir, target } = require('./helpers');
const { readElfNeeds } = require('../scripts/elf-needs');
const { problemsOf, checkFolder } = require('../scripts/check-linux-prebuild');

const linux = process.platform === 'linux';
const readelf = linux && spawnSync('readelf', ['--version']).status === 0;
const prebuilds = path.join(root, 'prebuilds');

// readelf's view of the same: needed libraries, versions by library, and
// the defined, visible global or weak dynamic symbols.
function readelfNeeds(file) {
  const text = spawnSync('readelf', ['-d', '-V', '--wide', file], { encoding: 'utf8' }).stdout;
  const symbols = spawnSync('readelf', ['--dyn-syms', '--wide', file], { encoding: 'utf8' }).stdout;
  const exports = [...symbols.matchAll(/^\s*\d+:\s+\S+\s+\S+\s+\S+\s+(GLOBAL|WEAK)\s+(DEFAULT|PROTECTED)\s+(\S+)\s+(\S+)/gm)]
    .filter((m) => m[3] !== 'UND').map((m) => m[4].replace(/@.*$/, ''));
  const needed = [...text.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((m) => m[1]);
  const versions = {};
  let library;
  for (const line of text.slice(text.indexOf('.gnu.version_r')).split('\n')) {
    const file = /File: (\S+)/.exec(line);
    const name = /Name: (\S+)/.exec(line);
    if (file) versions[(library = file[1])] = [];
    else if (name && library) versions[library].push(name[1]);
  }
  return { needed, versions, exports };
}

test('the ELF reader finds what readelf finds in every built Linux file', { skip: !readelf }, () => {
  const files = ['libwlanapi.so', `${target}.node`, `sim-${target}.node`, `watch-${target}.node`].map((f) => path.join(buildDir, f));
  for (const file of files) {
    const ours = readElfNeeds(file);
    const theirs = readelfNeeds(file);
    assert.deepEqual(ours.needed, theirs.needed, file);
    assert.deepEqual(ours.versions, theirs.versions, file);
    assert.deepEqual(ours.exports, theirs.exports, file);
    assert.ok(Object.keys(ours.versions).includes('libc.so.6'), file);
  }
});

test('the check refuses the build machine\'s C++ runtime and another machine', { skip: !linux }, () => {
  // The development build (g++) takes libstdc++ and libgcc_s from the
  // system; a Zig build (WLAN_WATCH_BUILD_DIR=build/linux-x64/Release) none.
  const file = path.join(buildDir, `${target}.node`);
  const problems = problemsOf(file);
  if (readElfNeeds(file).needed.includes('libstdc++.so.6')) {
    assert.ok(problems.includes('needs libstdc++.so.6'), problems.join('; '));
    assert.ok(problems.some((p) => /^needs GLIBCXX_/.test(p)), problems.join('; '));
    // Debian 12's g++ takes pthread and __libc_single_threaded from glibc 2.34 and 2.32.
    const newer = Object.values(readElfNeeds(file).versions).flat().filter((v) => /^GLIBC_2\.(29|[3-9]\d)/.test(v));
    for (const version of newer) assert.ok(problems.includes(`needs ${version}, above GLIBC_2.28`), version);
  } else {
    assert.deepEqual(problems, []);
  }
  assert.ok(problemsOf(file, 'no-such-machine').some((p) => /^built for /.test(p)));
});

test('the check refuses an add-on that exports what is not on its list', { skip: !linux }, (t) => {
  // The watcher and the module under each other's names: one export too
  // few, one too many.
  const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'wlan-watch-exports-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.copyFileSync(path.join(buildDir, `watch-${target}.node`), path.join(dir, `${target}.node`));
  fs.copyFileSync(path.join(buildDir, `${target}.node`), path.join(dir, `watch-${target}.node`));
  const entryPoints = 'napi_register_module_v1, node_api_module_get_api_version_v1';
  assert.ok(problemsOf(path.join(dir, `${target}.node`))
    .includes(`exports ${entryPoints}, not ${entryPoints}, wlan_watch_queued_calls`));
  assert.ok(problemsOf(path.join(dir, `watch-${target}.node`))
    .includes(`exports ${entryPoints}, wlan_watch_queued_calls, not ${entryPoints}`));
  assert.ok(!problemsOf(path.join(buildDir, `${target}.node`)).some((p) => p.startsWith('exports')));
});

const shipped = fs.existsSync(prebuilds) ? fs.readdirSync(prebuilds).sort() : [];

test('every shipped Linux file needs glibc 2.28 at most and nothing of the build machine',
  { skip: !shipped.some((d) => d.startsWith('linux-')) && 'no prebuilds/ (npm run prebuilds)' }, () => {
    for (const dir of shipped.filter((d) => d.startsWith('linux-'))) {
      const arch = dir.split('-')[1];
      const found = checkFolder(path.join(prebuilds, dir));
      assert.deepEqual(Object.keys(found).sort(),
        ['libwlanapi.so', `linux-${arch}.node`, `sim-linux-${arch}.node`, `watch-linux-${arch}.node`], dir);
      for (const [file, problems] of Object.entries(found)) assert.deepEqual(problems, [], `${dir}/${file}`);
    }
  });

test('every shipped Windows folder holds its two modules alone, never a wlanapi.dll',
  { skip: !shipped.some((d) => d.startsWith('win-')) && 'no prebuilds/ (npm run prebuilds)' }, () => {
    for (const dir of shipped.filter((d) => d.startsWith('win-'))) {
      assert.deepEqual(fs.readdirSync(path.join(prebuilds, dir)).sort(), [`watch-${dir}.node`, `${dir}.node`], dir);
    }
  });
