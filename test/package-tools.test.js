'use strict';
// What the packed-package check reads from a project a package manager
// filled (scripts/package-tools/installed.js): every layout's packages, and
// a build-only one among them. The layouts are small fixtures of the shape
// npm, pnpm and Yarn 4 leave.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { runNode } = require('./helpers');

const script = path.join(__dirname, '..', 'scripts', 'package-tools', 'installed.js');
const { installed } = require(script);

// files: { 'relative/path': content }; links: { 'relative/path': 'target relative to the project' }
function project(t, { files = {}, links = {} }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-installed-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const [file, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), content);
  }
  for (const [link, to] of Object.entries(links)) {
    fs.mkdirSync(path.dirname(path.join(dir, link)), { recursive: true });
    try {
      fs.symlinkSync(path.join(dir, to), path.join(dir, link), 'junction');
    } catch (err) {
      // Wine makes no junctions; the check itself runs where links exist.
      if (err.code === 'ENOTSUP' || err.code === 'EPERM') return null;
      throw err;
    }
  }
  return dir;
}
const manifest = (name, version) => JSON.stringify({ name, version });

test('the packages of each manager\'s layout, and the build-only ones among them', (t) => {
  const cases = [
    { name: 'npm, flat and nested', files: {
      'node_modules/wlan-watch/package.json': manifest('wlan-watch', '0.1.0'),
      'node_modules/wlan-watch/prebuilds/linux-x64/linux-x64.node': 'x'.repeat(1000),
      'node_modules/@scope/tool/package.json': manifest('@scope/tool', '2.0.0'),
      'node_modules/@scope/tool/node_modules/node-gyp/package.json': manifest('node-gyp', '11.0.0'),
      'node_modules/.bin/tool': '',
    }, packages: ['@scope/tool@2.0.0', 'node-gyp@11.0.0', 'wlan-watch@0.1.0'], buildOnly: ['node-gyp'] },
    { name: 'pnpm: links into its store', files: {
      'node_modules/.pnpm/wlan-watch@0.1.0/node_modules/wlan-watch/package.json': manifest('wlan-watch', '0.1.0'),
      'node_modules/.pnpm/node-addon-api@8.5.0/node_modules/node-addon-api/package.json':
        manifest('node-addon-api', '8.5.0'),
    }, links: {
      'node_modules/wlan-watch': 'node_modules/.pnpm/wlan-watch@0.1.0/node_modules/wlan-watch',
    }, packages: ['node-addon-api@8.5.0', 'wlan-watch@0.1.0'], buildOnly: ['node-addon-api'] },
    { name: 'Yarn 4 Plug\'n\'Play: the lockfile, and the unplugged copy', files: {
      'yarn.lock': [
        '"consumer@workspace:.":', '  version: 0.0.0-use.local', '  resolution: "consumer@workspace:."', '',
        '"node-gyp@npm:latest":', '  version: 12.0.0', '  resolution: "node-gyp@npm:12.0.0"', '',
        '"@npmcli/agent@npm:^3.0.0":', '  resolution: "@npmcli/agent@npm:3.0.0"', '',
        '"wlan-watch@file:../w.tgz::locator=consumer%40workspace%3A.":',
        '  resolution: "wlan-watch@file:../w.tgz#../w.tgz::hash=1&locator=consumer%40workspace%3A."', '',
      ].join('\n'),
      '.yarn/unplugged/wlan-watch-file-1/node_modules/wlan-watch/package.json': manifest('wlan-watch', '0.1.0'),
      '.pnp.cjs': 'x'.repeat(500),
    }, packages: ['@npmcli/agent@3.0.0', 'node-gyp@12.0.0', 'wlan-watch@0.1.0'], buildOnly: ['node-gyp'] },
    { name: 'the package alone', files: {
      'node_modules/wlan-watch/package.json': manifest('wlan-watch', '0.1.0'),
    }, packages: ['wlan-watch@0.1.0'], buildOnly: [] },
  ];
  for (const { name, files, links, packages, buildOnly } of cases) {
    const dir = project(t, { files, links });
    if (dir === null) {
      t.diagnostic(`${name}: not run, this file system makes no links`);
      continue;
    }
    const found = installed(dir);
    assert.deepEqual(found.packages, packages, name);
    assert.deepEqual(found.buildOnly, buildOnly, name);
    const bytes = Object.entries(files).filter(([file]) => /^(node_modules|\.yarn|\.pnp)/.test(file))
      .reduce((sum, [, content]) => sum + Buffer.byteLength(content), 0);
    assert.equal(found.bytes, bytes, name);
    // As the check runs it: the status says whether a build-only package came.
    const result = runNode([script, dir]);
    assert.equal(result.status, buildOnly.length ? 1 : 0, `${name}: ${result.stdout}${result.stderr}`);
    assert.deepEqual(JSON.parse(result.stdout).packages, packages, name);
  }
});

// The README's links as the installed package has them
// (scripts/package-tools/links.js): what `npm pack` would put in the tarball
// (its file list, without building the prebuilds), copied into a folder of
// its own, and a fixture with each kind of broken link.
const links = require(path.join(__dirname, '..', 'scripts', 'package-tools', 'links.js'));

const npm = (args, options) => spawnSync('npm', args, { encoding: 'utf8', timeout: 60000, ...options });
const noNpm = npm(['--version']).status !== 0 && 'needs npm';

test('every link of the packed README, and of the pages it leads to, opens in the package', { skip: noNpm }, (t) => {
  const root = path.join(__dirname, '..');
  const listed = npm(['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: root });
  assert.equal(listed.status, 0, listed.stderr);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-packed-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const { path: file } of JSON.parse(listed.stdout)[0].files) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  const { read, broken } = links.check(dir);
  assert.deepEqual(broken, []);
  assert.ok(read.includes(path.join('docs', 'watch.md')), read.join());
});

test('broken links are named: a missing file, a missing heading, a file outside the package', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-links-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'docs'));
  fs.writeFileSync(path.join(dir, 'README.md'), [
    '# Title', '[ok](docs/a.md#a-heading) [gone](docs/gone.md) [up](../outside.md) [web](https://example.com/x)',
    '`[code](not-a-link.md)`', '```', '[fenced](not-a-link-either.md)', '```', '[self](#title)', '',
  ].join('\n'));
  fs.writeFileSync(path.join(dir, 'docs', 'a.md'), '## A heading\n[back](../README.md#no-such-part)\n');
  assert.deepEqual(links.check(dir), {
    read: ['README.md', path.join('docs', 'a.md')],
    broken: ['README.md: docs/gone.md (no such file in the package)', 'README.md: ../outside.md (no such file in the package)',
      `${path.join('docs', 'a.md')}: ../README.md#no-such-part (no such heading)`],
  });
});
