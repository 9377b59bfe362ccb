#!/usr/bin/env node
// Builds the add-ons from source with CMake (release preset) into
// build/Release, which index.js prefers to a shipped prebuild.
// --tests: also the test-only add-ons and the stand-in's failure hooks (npm test).
// --if-missing: do nothing when a built module or a fitting prebuild exists.
//
// node-addon-api (C++ headers) is needed by this build alone, so it is a
// devDependency: an installed copy of the package has none. There the pinned
// version is installed into build/deps with the npm that runs this script,
// scripts off; without such an npm the script says what to install.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { targetOf } = require('../target');

const root = path.join(__dirname, '..');
const target = targetOf();
const name = `${target}.node`;

if (process.argv.includes('--if-missing')) {
  // A folder counts only with every module the command line loads: one built
  // before the watcher existed has the first module alone.
  const modules = [name, `watch-${name}`];
  if (process.platform !== 'win32') modules.push(`sim-${name}`);
  const found = [path.join('build', 'Release'), path.join('prebuilds', target)].some((dir) =>
    modules.every((file) => fs.existsSync(path.join(root, dir, file))));
  if (found) process.exit(0);
}

function fail(message) {
  console.error(`wlan-watch: ${message}`);
  process.exit(1);
}

const addonApi = `node-addon-api@${require('../package.json').devDependencies['node-addon-api']}`;
const depsDir = path.join(root, 'build', 'deps');

// Where require() finds node-addon-api from the package, as CMake looks
// for it, or in build/deps; undefined when neither has it.
function findAddonApi() {
  for (const from of [root, depsDir]) {
    try {
      const dir = path.dirname(require.resolve('node-addon-api/package.json', { paths: [from] }));
      if (fs.existsSync(path.join(dir, 'napi.h'))) return dir;
    } catch {
      // not there
    }
  }
  return undefined;
}

// npm's own entry script: the one running this script (npm run build), else
// the one installed beside node.
function npmCli() {
  const running = process.env.npm_execpath;
  if (running && path.basename(running) === 'npm-cli.js' && fs.existsSync(running)) return running;
  const nodeDir = path.dirname(process.execPath);
  return [path.join(nodeDir, 'node_modules', 'npm', 'bin', 'npm-cli.js'),
    path.join(nodeDir, '..', 'lib', 'node_modules', 'npm', 'bin', 'npm-cli.js')].find((file) => fs.existsSync(file));
}

function installAddonApi() {
  const howTo = `install ${addonApi} where require() finds it from ${root} (for example \`npm install ` +
    `--save-dev ${addonApi}\` in your project), or pass -DNODE_ADDON_API_DIR=<its folder> to CMake`;
  const npm = npmCli();
  if (!npm) fail(`building ${name} needs the C++ headers of ${addonApi}, a build-time dependency: ${howTo}`);
  console.error(`wlan-watch: building ${name} needs ${addonApi} (build-time only); installing it into ${depsDir}`);
  try {
    execFileSync(process.execPath, [npm, 'install', '--prefix', depsDir, '--no-save', '--no-package-lock',
      '--ignore-scripts', '--no-audit', '--no-fund', addonApi], { stdio: 'inherit' });
  } catch (err) {
    fail(`installing ${addonApi} failed (${err.message}): ${howTo}`);
  }
  return findAddonApi() || fail(`${addonApi} is still missing after installing it into ${depsDir}: ${howTo}`);
}

const addonApiDir = findAddonApi() || installAddonApi();
const tests = process.argv.includes('--tests') ? 'ON' : 'OFF';
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });
try {
  run(['--preset', 'release', `-DWLAN_WATCH_TESTS=${tests}`, `-DWLAN_WATCH_TEST_HOOKS=${tests}`,
    `-DNODE_ADDON_API_DIR=${addonApiDir}`]);
  run(['--build', '--preset', 'release', '--parallel']);
} catch (err) {
  fail(`building ${name} failed (${err.message}); needs CMake 3.21+ and a C++17 compiler`);
}
