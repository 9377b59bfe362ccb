#!/usr/bin/env node
// Builds the add-ons from source with CMake (release preset) into
// build/Release, which index.js prefers to a shipped prebuild.
// --tests: also the test-only add-ons and the stand-in's failure hooks (npm test).
// --if-missing: do nothing when a built module or a fitting prebuild exists.
//
// node-addon-api (C++ headers), and on Windows node-api-headers (the list of
// node.exe's Node-API exports that the import library is made from), are
// needed by this build alone, so they are devDependencies: an installed copy
// of the package has none. There the pinned versions are installed into
// build/deps with the npm that runs this script, scripts off; without such
// an npm the script says what to install.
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

const pins = require('../package.json').devDependencies;
const depsDir = path.join(root, 'build', 'deps');

// What the build takes from each package: the folder CMake is given, the
// file that shows the package is whole, and CMake's variable.
const needs = [
  { name: 'node-addon-api', file: 'napi.h', define: (dir) => `-DNODE_ADDON_API_DIR=${dir}`,
    hint: '-DNODE_ADDON_API_DIR=<its folder>', what: 'the C++ headers of' },
  ...(process.platform === 'win32' ? [{ name: 'node-api-headers', file: path.join('def', 'node_api.def'),
    define: (dir) => `-DNODE_API_DEF=${path.join(dir, 'def', 'node_api.def')}`,
    hint: '-DNODE_API_DEF=<its def/node_api.def>', what: 'the Node-API export list of' }] : []),
].map((need) => ({ ...need, pin: `${need.name}@${pins[need.name]}` }));

// Where require() finds a package from the package, as CMake looks for it,
// or in build/deps; undefined when neither has it.
function find({ name, file }) {
  for (const from of [root, depsDir]) {
    try {
      const dir = path.dirname(require.resolve(`${name}/package.json`, { paths: [from] }));
      if (fs.existsSync(path.join(dir, file))) return dir;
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

function install(missing) {
  const wanted = missing.map((need) => need.pin).join(' ');
  const howTo = `install ${wanted} where require() finds ${missing.length > 1 ? 'them' : 'it'} from ${root} ` +
    `(for example \`npm install --save-dev ${wanted}\` in your project), or pass ` +
    `${missing.map((need) => need.hint).join(' ')} to CMake`;
  const npm = npmCli();
  if (!npm) {
    fail(`building ${name} needs ${missing.map((need) => `${need.what} ${need.pin}`).join(' and ')}, ` +
      `build-time dependencies: ${howTo}`);
  }
  console.error(`wlan-watch: building ${name} needs ${wanted} (build-time only); installing into ${depsDir}`);
  try {
    execFileSync(process.execPath, [npm, 'install', '--prefix', depsDir, '--no-save', '--no-package-lock',
      '--ignore-scripts', '--no-audit', '--no-fund', ...missing.map((need) => need.pin)], { stdio: 'inherit' });
  } catch (err) {
    fail(`installing ${wanted} failed (${err.message}): ${howTo}`);
  }
  for (const need of missing) {
    if (!find(need)) fail(`${need.pin} is still missing after installing it into ${depsDir}: ${howTo}`);
  }
}

const missing = needs.filter((need) => !find(need));
if (missing.length > 0) install(missing);
const defines = needs.map((need) => need.define(find(need)));
const tests = process.argv.includes('--tests') ? 'ON' : 'OFF';
const run = (args) => execFileSync('cmake', args, { cwd: root, stdio: 'inherit' });
try {
  run(['--preset', 'release', `-DWLAN_WATCH_TESTS=${tests}`, `-DWLAN_WATCH_TEST_HOOKS=${tests}`,
    ...defines]);
  run(['--build', '--preset', 'release', '--parallel']);
} catch (err) {
  fail(`building ${name} failed (${err.message}); needs CMake 3.21+ and a C++17 compiler`);
}
