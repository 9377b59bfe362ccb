'use strict';
// The three delivery paths under test, each installed around one listener:
//   A: the module's addEventListener, fed by the simulated service's burst;
//   B: the thread-safe-function reference add-on, fed the same way;
//   C: the floor, the loop thread calling the listener itself;
//   C′ (key "Cm"): the same from a libuv callback, each call made through
//      MakeCallback as the module's dispatcher makes it.
const fs = require('fs');
const path = require('path');
const { expectedCodes } = require('./listener');

const root = path.join(__dirname, '..');
const benchBuild = path.join(root, 'build', 'Release', 'bench');
const CODES = [7, 10, 21];

function benchAddon(name) {
  const file = path.join(benchBuild, `${name}.node`);
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing: build it with \`npm run bench\` (CMake preset "bench")`);
  }
  return require(file);
}

// { name, sim, feed(threads, perThread, { background }) → burst's result,
//   codes(threads, perThread) → how many of each code that feed delivers }
function install(name, listener) {
  if (name === 'C' || name === 'Cm') {
    const floor = benchAddon('floor');
    const run = name === 'C' ? floor.run : floor.runMakeCallback;
    return {
      name,
      sim: null,
      // No threads: the calls are made on this thread, threads * perThread
      // of them in one run (C′: on the next turn of the loop).
      feed(threads, perThread) {
        run(listener, threads * perThread);
        return { calls: threads * perThread, nsPerCall: NaN };
      },
      codes: (threads, perThread) => expectedCodes(1, threads * perThread),
    };
  }
  const sim = require(path.join(root, 'sim'));
  if (name === 'A') {
    require(root).addEventListener(null, listener);
  } else if (name === 'B') {
    benchAddon('reference').addEventListener(null, listener);
  } else {
    throw new Error(`unknown path ${name}`);
  }
  const { registrations } = sim.stats();
  if (registrations !== 1) throw new Error(`${registrations} registrations with the service, expected 1`);
  return {
    name,
    sim,
    feed(threads, perThread, { background = false } = {}) {
      return sim.burst({ threads, perThread, codes: CODES, background });
    },
    codes: expectedCodes,
  };
}

module.exports = { install, benchAddon };
