#!/usr/bin/env node
'use strict';
// npm run bench:stall [-- seconds]: a watcher while four service threads
// call without pause and the JS thread is held busy (6 s by default); prints
// the RSS growth over the stall and the calls made during it. The queue's
// bound keeps the growth flat however long the stall.
const path = require('path');

const root = path.join(__dirname, '..');
const sim = require(path.join(root, 'sim'));
const { watch } = require(path.join(root, 'watch'));

const seconds = Number(process.argv[2] || 6);
const watcher = watch();
watcher.on('change', () => {});

const before = process.memoryUsage.rss();
const callsBefore = sim.stats().callbacks;
sim.burst({ threads: 4, perThread: 1e9, codes: [7, 10, 21], background: true });
const end = Date.now() + seconds * 1000;
while (Date.now() < end) {
  // The JS thread is held: nothing is delivered meanwhile.
}
const stalled = process.memoryUsage.rss();
const sent = sim.stats().callbacks - callsBefore;
setImmediate(() => {
  watcher.close();
  process.stdout.write(`${JSON.stringify({
    seconds,
    rssGrowthMB: (stalled - before) / 1e6,
    callsDuringStall: sent,
  })}\n`);
  process.exit(0);
});
