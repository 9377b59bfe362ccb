'use strict';
// What each built add-on exports, as cmake/linux/*-exports.map and
// cmake/windows/*-exports.def list it: the two Node-API entry points, and
// the first module (<platform>-<arch>.node) also the count of its queued
// calls that the simulated service's controller reads. The checks of the
// built files hold them to this.
const path = require('path');

const ENTRY_POINTS = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];
const FIRST_MODULE = /^(linux|win)-[a-z0-9]+\.node$/;

// The sorted names a file of that name exports; null for a file that is not
// an add-on (the stand-in library has its own list).
function exportsOf(file) {
  const name = path.basename(file);
  if (!name.endsWith('.node')) return null;
  return FIRST_MODULE.test(name) ? [...ENTRY_POINTS, 'wlan_watch_queued_calls'].sort() : [...ENTRY_POINTS];
}

module.exports = { exportsOf };
