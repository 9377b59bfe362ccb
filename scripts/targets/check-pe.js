#!/usr/bin/env node
'use strict';
// check-pe.js <module.node> <machine> [delay]: the module's headers show the
// machine, exactly its own exports (scripts/addon-exports.js), node.exe never bound at
// load time (with `delay`: a delay import), and only system DLLs as imports:
// never WLANAPI.dll nor IPHLPAPI.dll, which the module loads from the system
// folder itself, so that it loads where Native Wifi is not installed.
const assert = require('node:assert/strict');
const { peInfo } = require('./pe-info');
const { exportsOf } = require('../addon-exports');

const [file, machine, delay] = process.argv.slice(2);
const info = peInfo(file);
const lower = (names) => names.map((n) => n.toLowerCase());
const system = /^(kernel32|msvcrt|ntdll|advapi32|user32|shell32|ucrtbase|vcruntime140|api-ms-win-[a-z0-9-]+)\.dll$/;

assert.equal(info.machine, machine, 'machine');
assert.deepEqual([...info.exports].sort(), exportsOf(file), 'exports');
const imports = lower(info.imports);
for (const dll of ['wlanapi.dll', 'iphlpapi.dll', 'node.exe']) {
  assert.ok(!imports.includes(dll), `${dll} is not bound at load time: ${imports}`);
}
const others = imports.filter((dll) => !system.test(dll));
assert.deepEqual(others, [], 'only system DLLs are imported');
if (delay === 'delay') assert.deepEqual(lower(info.delayImports), ['node.exe'], 'delay imports');
console.log(`${file}: ${JSON.stringify(info)}`);
