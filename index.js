'use strict';
// The native module for this platform (binding.js says where it is found).
const native = require('./binding').loadModule();
// The simulated service's settle() asks each module for its count of calls
// queued and not yet delivered; the count is not one of the exports.
const pending = Symbol.for('wlan-watch.pending');
(globalThis[pending] = globalThis[pending] || []).push(native.queuedCalls);
// A literal assignment, so that ES modules can import it by name.
exports.addEventListener = native.addEventListener;
