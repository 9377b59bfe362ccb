'use strict';
// Shared by the test files: where the builds are, waiting for deliveries,
// and running child processes.
const { after } = require('node:test');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const { targetOf } = require('../target');

const root = path.join(__dirname, '..');
const target = targetOf();
// WLAN_WATCH_BUILD_DIR points the suite at another build (the sanitizer runs).
const buildDir = process.env.WLAN_WATCH_BUILD_DIR
  ? path.resolve(process.env.WLAN_WATCH_BUILD_DIR)
  : path.join(root, 'build', 'Release');

// Where the kernel has a Wi-Fi stack, opening a session without the
// simulated service succeeds for real instead of failing.
const hasWifiStack = process.platform === 'linux' && fs.existsSync('/sys/class/ieee80211');

// Listener calls follow a notification on the next turns of the loop.
async function turns(n = 1) {
  for (let i = 0; i < n; i++) await new Promise(setImmediate);
}

// A long queue is delivered over several turns, so that timers and I/O
// still run in between: wait turn by turn (a bounded number) until done.
async function turnsUntil(done, most = 10000) {
  for (let i = 0; i < most && !done(); i++) await turns();
  return done();
}

// An installed listener keeps the loop alive by design; end the file's
// process once its tests have reported.
function exitWhenDone() {
  after(() => setImmediate(() => process.exit()));
}

function runNode(args, options = {}) {
  const result = spawnSync(process.execPath, args, {
    encoding: 'utf8',
    timeout: 120000,
    ...options,
    env: { ...process.env, ...options.env },
  });
  if (result.error) throw result.error;
  return result;
}

function runFixture(name, args = [], options = {}) {
  const nodeArgs = options.nodeArgs || [];
  return runNode([...nodeArgs, path.join(__dirname, 'fixtures', name), ...args], options);
}

// The last line a fixture prints on stdout, as JSON.
function lastJson(result) {
  const lines = result.stdout.trim().split('\n');
  try {
    return JSON.parse(lines[lines.length - 1]);
  } catch {
    throw new Error(`no JSON from child (status ${result.status}, signal ${result.signal}):\n` +
      `${result.stdout}\n${result.stderr}`);
  }
}

// An ELF executable's headers, as far as the C library check reads them:
// its program headers, with a PT_INTERP naming `interpreter` unless null.
function elfExecutable({ interpreter, is64 = true, bigEndian = false }) {
  const ehsize = is64 ? 64 : 52;
  const phentsize = is64 ? 56 : 32;
  const text = interpreter === null ? Buffer.alloc(0) : Buffer.from(`${interpreter}\0`, 'latin1');
  const phnum = 2; // PT_PHDR, then PT_INTERP (or PT_NULL)
  const textAt = ehsize + phentsize * phnum;
  const buf = Buffer.alloc(textAt + text.length);
  const u16 = (v, at) => (bigEndian ? buf.writeUInt16BE(v, at) : buf.writeUInt16LE(v, at));
  const u32 = (v, at) => (bigEndian ? buf.writeUInt32BE(v, at) : buf.writeUInt32LE(v, at));
  const word = (v, at) => (is64 ? (bigEndian ? buf.writeBigUInt64BE(BigInt(v), at) : buf.writeBigUInt64LE(BigInt(v), at))
    : u32(v, at));
  buf.writeUInt32BE(0x7f454c46, 0);
  buf[4] = is64 ? 2 : 1;
  buf[5] = bigEndian ? 2 : 1;
  buf[6] = 1;
  u16(2, 16); // ET_EXEC
  word(ehsize, is64 ? 32 : 28);
  u16(ehsize, is64 ? 52 : 40);
  u16(phentsize, is64 ? 54 : 42);
  u16(phnum, is64 ? 56 : 44);
  const ph = (i) => ehsize + phentsize * i;
  u32(6, ph(0)); // PT_PHDR
  u32(interpreter === null ? 0 : 3, ph(1));
  word(textAt, ph(1) + (is64 ? 8 : 4));
  word(text.length, ph(1) + (is64 ? 32 : 16));
  text.copy(buf, textAt);
  return buf;
}

// The first module's count of calls queued and not yet delivered, read as
// the simulated service's settle() reads it (by the module's exported
// function), without loading the controller, which would start the service.
function queuedCalls() {
  const probe = require(path.join(buildDir, 'test', 'symbol_probe.node'));
  return probe.queuedCalls(require('../binding').modulePath());
}

module.exports = {
  root, target, buildDir, hasWifiStack, turns, turnsUntil, exitWhenDone, runNode, runFixture, lastJson, queuedCalls,
  elfExecutable,
};
