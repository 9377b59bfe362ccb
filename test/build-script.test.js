'use strict';
// scripts/build.js in an installed copy of the package, where node-addon-api
// (a devDependency), and on Windows node-api-headers, are missing: it
// installs the pinned versions into build/deps with npm, scripts off, and
// hands them to CMake; when it cannot, it says what to install. npm and
// cmake are stand-ins that record their arguments.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { root, runNode } = require('./helpers');

const pinned = require('../package.json').devDependencies['node-addon-api'];
const pinnedHeaders = require('../package.json').devDependencies['node-api-headers'];

// A copy of what the build script needs, with an npm and a cmake that
// record their arguments; npm makes the package it is asked for, or fails.
function installedCopy(t, { npmFails = false, hasAddonApi = false } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wlan-watch-build-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'scripts'));
  for (const file of ['package.json', 'target.js', 'scripts/build.js']) {
    fs.copyFileSync(path.join(root, file), path.join(dir, file));
  }
  // A package as far as the build reads it, in node_modules/<name>. Also
  // written into the npm stand-in, so it requires what it uses.
  const make = (modules, pin) => {
    const files = require('fs');
    const join = require('path').join;
    const name = pin.replace(/@[^@]*$/, '');
    const at = join(modules, name);
    files.mkdirSync(join(at, 'def'), { recursive: true });
    files.writeFileSync(join(at, 'package.json'), JSON.stringify({ name }));
    files.writeFileSync(join(at, name === 'node-addon-api' ? 'napi.h' : join('def', 'node_api.def')), '');
  };
  if (hasAddonApi) make(path.join(dir, 'node_modules'), 'node-addon-api');
  const log = path.join(dir, 'calls.json');
  const tools = path.join(dir, 'tools');
  fs.mkdirSync(tools);
  const record = (tool) => `require('fs').appendFileSync(${JSON.stringify(log)}, JSON.stringify([${
    JSON.stringify(tool)}, ...process.argv.slice(2)]) + '\\n');`;
  fs.writeFileSync(path.join(tools, 'npm-cli.js'), `${record('npm')}
    const args = process.argv.slice(2);
    if (${npmFails}) process.exit(1);
    const modules = require('path').join(args[args.indexOf('--prefix') + 1], 'node_modules');
    for (const pin of args.filter((arg) => /^node-a/.test(arg))) (${make})(modules, pin);`);
  fs.writeFileSync(path.join(tools, 'cmake'), `#!${process.execPath}\n${record('cmake')}`, { mode: 0o755 });
  const calls = () => (fs.existsSync(log)
    ? fs.readFileSync(log, 'utf8').trim().split('\n').map((line) => JSON.parse(line)) : []);
  return { dir, tools, calls };
}

// platform: the one the script takes itself to run on.
function build({ dir, tools }, platform = process.platform) {
  const pretend = `Object.defineProperty(process, 'platform', { value: ${JSON.stringify(platform)} });`;
  return runNode(['-e', `${pretend} require(${JSON.stringify(path.join(dir, 'scripts', 'build.js'))});`], {
    env: { PATH: `${tools}${path.delimiter}${process.env.PATH}`, npm_execpath: path.join(tools, 'npm-cli.js') },
  });
}

test('in an installed copy the pinned node-addon-api is installed, scripts off, and given to CMake',
  { skip: process.platform === 'win32' && 'the cmake stand-in is a script with a #! line' }, (t) => {
    const cases = [
      { name: 'missing', hasAddonApi: false, installs: true, from: ['build', 'deps', 'node_modules'] },
      { name: 'already resolvable', hasAddonApi: true, installs: false, from: ['node_modules'] },
    ];
    for (const { name, hasAddonApi, installs, from } of cases) {
      const copy = installedCopy(t, { hasAddonApi });
      const result = build(copy);
      assert.equal(result.status, 0, `${name}: ${result.stderr}`);
      const [npm, ...rest] = copy.calls().filter(([tool]) => tool === 'npm');
      assert.equal(rest.length, 0, name);
      if (installs) {
        assert.ok(npm, `${name}: npm was not run`);
        assert.equal(npm[1], 'install', name);
        assert.equal(npm[npm.indexOf('--prefix') + 1], path.join(copy.dir, 'build', 'deps'), name);
        assert.ok(npm.includes('--ignore-scripts'), name);
        assert.equal(npm[npm.length - 1], `node-addon-api@${pinned}`, name);
        assert.match(result.stderr, new RegExp(`needs node-addon-api@${pinned}`), name);
      } else {
        assert.equal(npm, undefined, `${name}: npm was run`);
      }
      const configure = copy.calls().find(([tool, first]) => tool === 'cmake' && first === '--preset');
      assert.ok(configure.includes(`-DNODE_ADDON_API_DIR=${path.join(copy.dir, ...from, 'node-addon-api')}`),
        `${name}: ${configure.join(' ')}`);
    }
  });

test('on Windows node-api-headers is installed too, in the same call, and its export list given to CMake',
  { skip: process.platform === 'win32' && 'the cmake stand-in is a script with a #! line' }, (t) => {
    const cases = [
      { name: 'both missing', hasAddonApi: false, installed: [`node-addon-api@${pinned}`, `node-api-headers@${pinnedHeaders}`] },
      { name: 'node-addon-api resolvable', hasAddonApi: true, installed: [`node-api-headers@${pinnedHeaders}`] },
    ];
    for (const { name, hasAddonApi, installed } of cases) {
      const copy = installedCopy(t, { hasAddonApi });
      const result = build(copy, 'win32');
      assert.equal(result.status, 0, `${name}: ${result.stderr}`);
      const npm = copy.calls().filter(([tool]) => tool === 'npm');
      assert.equal(npm.length, 1, name);
      assert.deepEqual(npm[0].slice(-installed.length), installed, name);
      const configure = copy.calls().find(([tool, first]) => tool === 'cmake' && first === '--preset');
      const def = path.join(copy.dir, 'build', 'deps', 'node_modules', 'node-api-headers', 'def', 'node_api.def');
      assert.ok(configure.includes(`-DNODE_API_DEF=${def}`), `${name}: ${configure.join(' ')}`);
    }
  });

test('when the build-time packages cannot be installed, the script says what to install and builds nothing', (t) => {
  // [platform the script runs on, what it installs, CMake variables it names]
  const cases = [
    ['linux', `node-addon-api@${pinned}`, ['-DNODE_ADDON_API_DIR=<its folder>']],
    ['win32', `node-addon-api@${pinned} node-api-headers@${pinnedHeaders}`,
      ['-DNODE_ADDON_API_DIR=<its folder>', '-DNODE_API_DEF=<its def/node_api.def>']],
  ];
  for (const [platform, wanted, variables] of cases) {
    const copy = installedCopy(t, { npmFails: true });
    const result = build(copy, platform);
    assert.equal(result.status, 1, platform);
    assert.ok(result.stderr.includes(`installing ${wanted} failed`), `${platform}: ${result.stderr}`);
    assert.ok(result.stderr.includes(`npm install --save-dev ${wanted}\``), `${platform}: ${result.stderr}`);
    assert.ok(result.stderr.includes(`or pass ${variables.join(' ')} to CMake`), `${platform}: ${result.stderr}`);
    assert.deepEqual(copy.calls().filter(([tool]) => tool === 'cmake'), [], platform);
  }
});

test('--if-missing builds unless one folder holds every module the command line loads',
  { skip: process.platform === 'win32' && 'the cmake stand-in is a script with a #! line' }, (t) => {
    const { targetOf } = require('../target');
    const name = `${targetOf()}.node`;
    const every = [name, `watch-${name}`, `sim-${name}`];
    const cases = [
      { name: 'nothing built', files: [], builds: true },
      { name: 'a build from before the watcher', files: [`build/Release/${name}`, `build/Release/sim-${name}`], builds: true },
      { name: 'modules spread over two folders', files: [`build/Release/${name}`, `prebuilds/${targetOf()}/watch-${name}`,
        `prebuilds/${targetOf()}/sim-${name}`], builds: true },
      { name: 'a whole build', files: every.map((file) => `build/Release/${file}`), builds: false },
      { name: 'a whole prebuild folder', files: every.map((file) => `prebuilds/${targetOf()}/${file}`), builds: false },
    ];
    for (const { name: what, files, builds } of cases) {
      const copy = installedCopy(t, { hasAddonApi: true });
      for (const file of files) {
        fs.mkdirSync(path.dirname(path.join(copy.dir, file)), { recursive: true });
        fs.writeFileSync(path.join(copy.dir, file), '');
      }
      const result = runNode([path.join(copy.dir, 'scripts', 'build.js'), '--if-missing'], {
        env: { PATH: `${copy.tools}${path.delimiter}${process.env.PATH}`, npm_execpath: path.join(copy.tools, 'npm-cli.js') },
      });
      assert.equal(result.status, 0, `${what}: ${result.stderr}`);
      const configured = copy.calls().some(([tool, first]) => tool === 'cmake' && first === '--preset');
      assert.equal(configured, builds, what);
    }
  });
