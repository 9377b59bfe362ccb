'use strict';
// Loads the native module built for this platform: a prebuilt one shipped
// with the package, else the one built from source.
const fs = require('fs');
const path = require('path');

const platform = process.platform === 'win32' ? 'win' : process.platform;
const fileName = `${platform}-${process.arch}.node`;
// WLAN_WATCH_BUILD_DIR names one folder to load from instead (the
// sanitizer builds in build/asan, build/tsan); nothing else is tried then.
const candidates = process.env.WLAN_WATCH_BUILD_DIR
  ? [path.resolve(process.env.WLAN_WATCH_BUILD_DIR, fileName)]
  : [path.join(__dirname, 'prebuilds', fileName), path.join(__dirname, 'build', 'Release', fileName)];

function load() {
  const found = candidates.find((file) => fs.existsSync(file));
  if (found === undefined) {
    const err = new Error(
      `wlan-watch: no native module for ${platform}-${process.arch}: looked for ` +
        `${candidates.join(' and ')}. Build it with \`npm run build\` in ${__dirname}.`);
    err.code = 'WLAN_WATCH_NO_BINARY';
    throw err;
  }
  return require(found);
}

module.exports = load();
