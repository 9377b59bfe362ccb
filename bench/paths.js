'use strict';
// The delivery paths under test, each installed around one listener:
//   A: the module's addEventListener, fed by the simulated service's burst;
//   B: the thread-safe-function reference add-on, fed the same way;
//   W: a watcher of wlan-watch/watch ('change'), fed the same way;
//   W100, B100: 100 watchers in one environment, on the watcher's one
//      session, against 100 listeners of the reference, each with its own
//      registration and thread-safe function: every notification reaches
//      the listener 100 times;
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

// Listeners per notification, and the records a listener is called with:
// (error, { type, code }) or a watcher's record alone.
const FANOUT = { W100: 100, B100: 100 };
const fanout = (name) => FANOUT[name] || 1;
const listenerForm = (name) => (name.startsWith('W') ? 'record' : 'errorFirst');

// { name, sim, fanout, registrations, feed(threads, perThread, { background })
//   → burst's result, codes(threads, perThread) → how many calls of each code
//   that feed brings the listener }
function install(name, listener) {
  if (name === 'C' || name === 'Cm') {
    const floor = benchAddon('floor');
    const run = name === 'C' ? floor.run : floor.runMakeCallback;
    return {
      name,
      sim: null,
      fanout: 1,
      registrations: 0,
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
  const listeners = fanout(name);
  // The watcher serves every watcher from one session; the others register
  // once per listener.
  let registrations = listeners;
  if (name === 'A') {
    require(root).addEventListener(null, listener);
  } else if (name === 'B' || name === 'B100') {
    const reference = benchAddon('reference');
    for (let i = 0; i < listeners; i++) reference.addEventListener(null, listener);
  } else if (name === 'W' || name === 'W100') {
    const { watch } = require(path.join(root, 'watch'));
    for (let i = 0; i < listeners; i++) {
      watch().on('change', listener).on('overflow', ({ dropped }) => listener.dropped(dropped));
    }
    registrations = 1;
  } else {
    throw new Error(`unknown path ${name}`);
  }
  const standing = sim.stats().registrations;
  if (standing !== registrations) {
    throw new Error(`${standing} registrations with the service, expected ${registrations}`);
  }
  return {
    name,
    sim,
    fanout: listeners,
    registrations,
    feed(threads, perThread, { background = false } = {}) {
      return sim.burst({ threads, perThread, codes: CODES, background });
    },
    codes: (threads, perThread) => expectedCodes(threads, perThread).map((n) => n * listeners),
  };
}

module.exports = { install, benchAddon, fanout, listenerForm };
