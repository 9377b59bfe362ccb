'use strict';
// Reproduction (a script, not a test: what it shows is a duration).
// WlanCloseHandle in the stand-in waits until one scan of every calling
// thread's slot finds none in a callback of the handle; calls that start
// after the withdrawal (and return at once) count too. With enough threads
// calling in, such a scan may not come for tens of seconds, and the JS
// thread that closes the last watcher is stuck in close().
//   node test/review-findings/close-under-burst.js [threads=16]
const path = require('path');

const root = path.join(__dirname, '..', '..');
const sim = require(path.join(root, 'sim'));
const { watch } = require(path.join(root, 'watch'));

const threads = Number(process.argv[2] || 16);
const watcher = watch();
watcher.on('change', () => {});
// Code 9 is no record: the callbacks only enter and leave.
sim.burst({ threads, perThread: 1e9, codes: [9], background: true });
setTimeout(() => {
  const start = process.hrtime.bigint();
  watcher.close();
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  process.stdout.write(`${JSON.stringify({ threads, closeMs: Math.round(ms) })}\n`);
  process.exit(0);
}, 100);
