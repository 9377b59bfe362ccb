#!/usr/bin/env node
'use strict';
// What a package manager added to a project: the packages it installed and
// the bytes they take. Fails (status 1) when any of them is only needed to
// build a native add-on, which the package's users never do.
//   node installed.js <project> [<more folders the manager filled>...]
// Packages are read from every node_modules tree (npm, pnpm, yarn 1, bun) and
// from Yarn's lockfile, whose resolutions name what Plug'n'Play keeps zipped.
const fs = require('fs');
const path = require('path');

// Build tools and headers for native add-ons, and compilers.
const BUILD_ONLY = new Set(['node-addon-api', 'node-gyp', 'node-gyp-build', 'cmake-js', 'prebuild-install',
  'prebuildify', 'node-pre-gyp', '@mapbox/node-pre-gyp', 'nan', 'node-api-headers', 'typescript', 'zig', 'bindings']);

function packagesIn(dir, found) {
  let entries;
  try {
    entries = fs.readdirSync(dir, { withFileTypes: true });
  } catch {
    return;
  }
  for (const entry of entries) {
    // Links (pnpm's, bun's) point at a copy that is read where it lies.
    if (!entry.isDirectory()) continue;
    const at = path.join(dir, entry.name);
    if (entry.name === 'node_modules') {
      for (const name of fs.readdirSync(at)) {
        const scoped = name.startsWith('@') ? fs.readdirSync(path.join(at, name)).map((n) => `${name}/${n}`) : [name];
        for (const pkg of scoped) {
          const file = path.join(at, pkg, 'package.json');
          if (!fs.lstatSync(path.join(at, pkg)).isDirectory() || !fs.existsSync(file)) continue;
          const { name: id = pkg, version = '?' } = JSON.parse(fs.readFileSync(file, 'utf8'));
          found.set(id, version);
        }
      }
    }
    packagesIn(at, found);
  }
}

// Yarn 2+: `resolution: "name@npm:1.2.3"` per package; the project itself
// is its workspace.
function packagesInYarnLock(project, found) {
  const file = path.join(project, 'yarn.lock');
  if (!fs.existsSync(file)) return;
  for (const [, id, protocol, version] of fs.readFileSync(file, 'utf8')
    .matchAll(/^ {2}resolution: "(@?[^@"]+)@([a-z]+):([^"]*)"$/gm)) {
    if (protocol === 'workspace' || found.has(id)) continue;
    found.set(id, protocol === 'npm' ? version : protocol);
  }
}

function bytesIn(target) {
  let stat;
  try {
    stat = fs.lstatSync(target);
  } catch {
    return 0;
  }
  if (!stat.isDirectory()) return stat.isFile() ? stat.size : 0;
  return fs.readdirSync(target).reduce((sum, name) => sum + bytesIn(path.join(target, name)), 0);
}

function installed(project, extra = []) {
  const found = new Map(); // name -> version
  packagesIn(project, found);
  packagesInYarnLock(project, found);
  const names = [...found.keys()];
  const bytes = ['node_modules', '.yarn', '.pnp.cjs', '.pnp.loader.mjs'].map((name) => path.join(project, name))
    .concat(extra).reduce((sum, target) => sum + bytesIn(target), 0);
  const packages = names.sort().map((name) => `${name}@${found.get(name)}`);
  return { packages, buildOnly: names.filter((name) => BUILD_ONLY.has(name)), bytes };
}

module.exports = { installed, BUILD_ONLY };

if (require.main === module) {
  const [project, ...extra] = process.argv.slice(2);
  const result = installed(project, extra);
  console.log(JSON.stringify(result));
  if (result.buildOnly.length > 0) process.exit(1);
}
