'use strict';
// Preloaded (node --require) into the one process in which an emulated
// target runs the test files that suite-plan.js lists as shared. An add-on
// loaded there would carry its state (a listener, the simulated service,
// open sessions) from one file into the next, so loading one fails the test
// that does it, naming the file to give a process of its own.
const path = require('path');

process.dlopen = function dlopen(module, filename) {
  throw new Error(`${path.basename(String(filename))} was loaded into the process that the shared test files run in: ` +
    'a test file that loads an add-on runs in a process of its own (move it out of SHARED in scripts/targets/suite-plan.js)');
};
