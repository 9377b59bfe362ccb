'use strict';
// The native module for this platform (binding.js says where it is found).
// A literal assignment, so that ES modules can import it by name.
exports.addEventListener = require('./binding').loadModule().addEventListener;
