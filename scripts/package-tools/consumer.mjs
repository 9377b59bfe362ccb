// Copied into a project that has wlan-watch installed and run there: the
// package as its users take it, by import and by require, then one event to
// a listener and a watcher.
//   node consumer.mjs linux    the simulated service delivers one event
//   node consumer.mjs windows  no controller ships; prints the listener's
//                              calls and the watcher's error from the
//                              system's Native Wifi (Wine's refuses the
//                              registration; a CI runner's has no service
//                              to open)
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import wlan, { addEventListener } from 'wlan-watch';
import { watch, interfaces } from 'wlan-watch/watch';

const mode = process.argv[2];
const require = createRequire(import.meta.url);
const cjs = require('wlan-watch');
assert.deepEqual(Object.keys(cjs), ['addEventListener']);
assert.equal(wlan, cjs);
assert.equal(addEventListener, cjs.addEventListener);
assert.equal(typeof addEventListener, 'function');
assert.equal(watch, require('wlan-watch/watch').watch);
assert.equal(interfaces, require('wlan-watch/watch').interfaces);

// A watcher's first record kind, or its error's code.
const watcherSaw = () => {
  const watcher = watch();
  return new Promise((resolve) => {
    watcher.once('change', (record) => { watcher.close(); resolve(record.kind); });
    watcher.once('error', (err) => resolve(`error: ${err.code}`));
  });
};

const target = `${process.platform === 'win32' ? 'win' : process.platform}-${process.arch}`;
const loaded = () => Object.keys(require.cache).filter((file) => file.endsWith('.node'))
  .map((file) => path.relative(process.cwd(), file).split(path.sep).join('/'));
const report = (out) => {
  console.log(JSON.stringify({ target, node: process.version, loaded: loaded(), ...out }));
  process.exit(0);
};

if (mode === 'windows') {
  const error = await import('wlan-watch/sim').then(() => null, (err) => err);
  assert.equal(error && error.code, 'WLAN_WATCH_SIM_UNSUPPORTED', String(error));
  assert.throws(() => require('wlan-watch/sim'), { code: 'WLAN_WATCH_SIM_UNSUPPORTED' });
  const calls = [];
  addEventListener(null, (err, event) => calls.push(err ? `error: ${err.message}` : event.code));
  const watcher = await watcherSaw();
  // A session error is one record; wait for any further call.
  setTimeout(() => report({ calls, watcher }), 1000);
} else {
  const sim = await import('wlan-watch/sim');
  const names = ['notify', 'burst', 'stats', 'reset', 'setOpenResult', 'setRegisterResult', 'notifyNull'];
  for (const name of names) assert.equal(typeof sim[name], 'function', name);
  assert.equal(sim.notify, require('wlan-watch/sim').notify);
  const timer = setTimeout(() => {
    console.error('consumer: no event within 10 s');
    process.exit(1);
  }, 10000);
  const watched = watcherSaw();
  const event = new Promise((resolve) => addEventListener(null, (error, record) => {
    assert.ok(!error, String(error));
    resolve(record.code);
  }));
  require('wlan-watch/sim').notify(8, 10);
  const out = { event: await event, watcher: await watched };
  clearTimeout(timer);
  report(out);
}
