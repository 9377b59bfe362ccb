'use strict';
// Finds the folder that holds this platform's native add-ons, in order:
//   WLAN_WATCH_BUILD_DIR, when set: that folder alone (the sanitizer builds);
//   build/Release: a build from source (`npm run build`), preferred so that
//     in a development checkout a fresh build is never hidden by a prebuild;
//   prebuilds/<platform>-<arch>/: what the package ships (glibc Linux and
//     Windows only).
// The module and the controller are always taken from the same folder: on
// Linux they share the stand-in library beside them.
const fs = require('fs');
const path = require('path');
const { targetOf, mismatchOf, libcOf } = require('./target');

const root = __dirname;
const target = targetOf();
const moduleName = `${target}.node`;
const controllerName = `sim-${target}.node`;
const watcherName = `watch-${target}.node`;
const prebuiltTargets = ['linux-x64', 'linux-arm64', 'win-x64', 'win-arm64'];

function fail(code, message, cause) {
  const err = new Error(message, cause === undefined ? undefined : { cause });
  err.code = code;
  return err;
}

// The prebuilt Linux add-ons need glibc. A C library that cannot be told
// (a static executable without ldd) is taken as glibc: a prebuild that then
// fails to load says so (WLAN_WATCH_LOAD_FAILED).
function isMusl() {
  return process.platform === 'linux' && libcOf() === 'musl';
}

let found;

// { dir, prebuilt }: where this platform's module is, or an Error thrown.
function locate() {
  if (found !== undefined) return found;
  const looked = [];
  const has = (dir) => {
    looked.push(path.join(dir, moduleName));
    return fs.existsSync(path.join(dir, moduleName));
  };
  const buildCommand = `\`npm run build\` in ${root} (CMake 3.21+ and a C++17 compiler)`;
  if (process.env.WLAN_WATCH_BUILD_DIR) {
    const dir = path.resolve(process.env.WLAN_WATCH_BUILD_DIR);
    if (has(dir)) return (found = { dir, prebuilt: false });
    throw fail('WLAN_WATCH_NO_BINARY', `wlan-watch: no native module for ${target}: looked for ${looked[0]} ` +
      '(WLAN_WATCH_BUILD_DIR names the only folder to load from)');
  }
  const local = path.join(root, 'build', 'Release');
  if (has(local)) return (found = { dir: local, prebuilt: false });
  if (isMusl()) {
    throw fail('WLAN_WATCH_UNSUPPORTED_LIBC', `wlan-watch: musl libc (for example Alpine Linux) is not supported: ` +
      `the prebuilt ${target} module needs glibc 2.28 or newer, and no module built from source was found ` +
      `at ${looked[0]}`);
  }
  const shipped = path.join(root, 'prebuilds', target);
  if (has(shipped)) return (found = { dir: shipped, prebuilt: true });
  const ships = prebuiltTargets.includes(target)
    ? 'the package ships one for it, but it is missing here'
    : `prebuilt modules ship for ${prebuiltTargets.join(', ')} only`;
  throw fail('WLAN_WATCH_NO_BINARY', `wlan-watch: no native module for ${target} (${ships}): ` +
    `looked for ${looked.join(' and ')}. Build it from source with ${buildCommand}.`);
}

function requireAddon(file, prebuilt) {
  try {
    return require(file);
  } catch (err) {
    // The loader's own words for a file of another CPU ("wrong ELF class",
    // "cannot open shared object file", "not a valid Win32 application")
    // do not say so; the file's header does.
    const mismatch = mismatchOf(file);
    const what = prebuilt ? 'prebuilt module' : 'module';
    if (mismatch) throw fail('WLAN_WATCH_LOAD_FAILED', `wlan-watch: the ${what} ${file} did not load: ${mismatch}`, err);
    if (!prebuilt) throw err;
    const needs = process.platform === 'linux' ? ' (it needs glibc 2.28 or newer)' : '';
    throw fail('WLAN_WATCH_LOAD_FAILED', `wlan-watch: the prebuilt module ${file} did not load${needs}: ` +
      `${err.message}`, err);
  }
}

function loadModule() {
  const { dir, prebuilt } = locate();
  return requireAddon(path.join(dir, moduleName), prebuilt);
}

// The name under which the process holds the module once it is loaded: what
// Node hands the system's loader for it (require() resolves links, and on
// Windows passes the namespaced form). The controller looks the module up
// by it for settle().
function modulePath() {
  const { dir } = locate();
  return path.toNamespacedPath(require.resolve(path.join(dir, moduleName)));
}

// The watcher module (wlan-watch/watch) ships beside the first one.
function loadWatcher() {
  const { dir, prebuilt } = locate();
  const file = path.join(dir, watcherName);
  if (!fs.existsSync(file)) {
    throw fail('WLAN_WATCH_NO_BINARY', `wlan-watch/watch: no watcher module for ${target}: looked for ${file}, ` +
      'beside the module in use');
  }
  return requireAddon(file, prebuilt);
}

function loadController() {
  const { dir, prebuilt } = locate();
  const file = path.join(dir, controllerName);
  if (fs.existsSync(file)) return requireAddon(file, prebuilt);
  if (process.platform === 'win32') {
    throw fail('WLAN_WATCH_SIM_UNSUPPORTED', 'wlan-watch/sim: on Windows the module uses the system\'s Native Wifi, ' +
      `which the simulated Wi-Fi service cannot drive; no controller ships for Windows (looked for ${file})`);
  }
  throw fail('WLAN_WATCH_NO_SIM', `wlan-watch/sim: the simulated Wi-Fi service is not available for ${target}: ` +
    `looked for ${file}, beside the module in use`);
}

module.exports = { loadModule, modulePath, loadController, loadWatcher };
