'use strict';
// How the emulated targets run the suite (scripts/targets/suite-plan.js),
// the guard of their shared process, and the phase summary of the target
// scripts (scripts/targets/phase-times.sh).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, target, buildDir, runNode } = require('./helpers');

const plan = path.join(root, 'scripts', 'targets', 'suite-plan.js');
const guard = path.join(root, 'scripts', 'targets', 'shared-process-guard.js');

// A package folder whose test/ holds the given files.
function folderWith(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-plan-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'test'));
  for (const f of files) fs.writeFileSync(path.join(dir, 'test', f), '');
  return dir;
}

const groups = (dir) => Object.fromEntries(['shared', 'isolated', 'skipped'].map((name) => {
  const result = runNode([plan, name, dir]);
  assert.equal(result.status, 0, result.stderr);
  return [name, result.stdout.split('\n').filter(Boolean)];
}));

test('every test file of the suite is in exactly one group, and a file the plan does not name is isolated', (t) => {
  const { SHARED, SKIPPED } = require(plan);
  const dir = folderWith(t, [...SHARED, ...Object.keys(SKIPPED), 'new-feature.test.js', 'helpers.js']);
  const got = groups(dir);
  assert.deepEqual(got.isolated, ['test/new-feature.test.js']);
  assert.deepEqual(got.shared, SHARED.map((f) => `test/${f}`).sort());
  assert.deepEqual(got.skipped, Object.keys(SKIPPED).map((f) => `test/${f}`).sort());

  const own = groups(root);
  const all = [...own.shared, ...own.isolated, ...own.skipped].sort();
  const suite = fs.readdirSync(path.join(root, 'test')).filter((f) => f.endsWith('.test.js')).map((f) => `test/${f}`);
  assert.deepEqual(all, suite.sort());
  // Every file that loads an add-on into its own process stays isolated.
  for (const file of ['test/wlan.test.js', 'test/watch.test.js', 'test/module.test.js']) {
    assert.ok(own.isolated.includes(file), file);
  }
});

test('a file the plan names that the suite does not hold stops the run, naming it', (t) => {
  const dir = folderWith(t, ['cli.test.js']);
  const result = runNode([plan, 'shared', dir]);
  assert.equal(result.status, 1);
  assert.match(result.stderr, /names files that .* does not hold: .*exit\.test\.js/);
  assert.equal(result.stdout, '');
});

test('the shared process refuses an add-on, naming it, and runs everything else', () => {
  const addon = path.join(buildDir, `${target}.node`);
  const loads = runNode(['--require', guard, '-e', `require(${JSON.stringify(addon)})`]);
  assert.notEqual(loads.status, 0);
  assert.match(loads.stderr, new RegExp(`${target}\\.node was loaded into the process that the shared test files run in`));
  const plain = runNode(['--require', guard, '-e', 'require("fs"); console.log("ran")']);
  assert.equal(plain.status, 0, plain.stderr);
  assert.equal(plain.stdout.trim(), 'ran');
});

const bash = spawnSync('bash', ['--version']).status === 0;

test('phase times: each script\'s phases summed over their marks, an open one counted to now', { skip: !bash && 'needs bash' }, (t) => {
  const dir = folderWith(t, []);
  const marks = path.join(dir, 'phases.tsv');
  const now = Math.floor(Date.now() / 1000);
  const rows = [
    // [seconds before now, target, phase] ('' ends the script's last phase)
    [100, 'win-arm64', 'build'],
    [90, 'win-x64', 'build'],
    [80, 'win-arm64', 'test suite'],
    [70, 'win-arm64', 'build'],
    [65, 'win-x64', ''],
    [60, 'win-arm64', 'host tests'],
    [40, 'win-arm64', ''],
    [30, 'linux-arm64', 'test suite'],
  ];
  fs.writeFileSync(marks, rows.map(([ago, who, what]) => `${now - ago}\t${who}\t${what}\n`).join(''));
  const result = spawnSync('bash', [path.join(root, 'scripts', 'targets', 'phase-times.sh'), marks], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stdout.trim().split('\n').map((l) => l.trim().split(/\s+(.*)/s).slice(0, 2));
  const [open, openName] = lines.pop();
  assert.equal(openName, 'linux-arm64: test suite (unfinished)');
  // Counted up to when the summary ran: at least the 30 s since its mark.
  assert.ok(Number(open) >= 30 && Number(open) < 300, open);
  assert.deepEqual(lines, [
    ['30', 'win-arm64: build'],
    ['10', 'win-arm64: test suite'],
    ['20', 'win-arm64: host tests'],
    ['25', 'win-x64: build'],
  ]);
  // No marks at all: nothing to print.
  fs.writeFileSync(marks, '');
  assert.equal(spawnSync('bash', [path.join(root, 'scripts', 'targets', 'phase-times.sh'), marks], { encoding: 'utf8' }).stdout, '');
});
