'use strict';
// The events' clock (platform/event/tick_clock.cc, in a probe of its own):
// between system clock reads it counts the CPU's ticks, once their rate is
// known, and never for longer than a millisecond; a step of the system
// clock shows within that millisecond. Driven here by a fake counter (two
// ticks a nanosecond) and a fake system clock that follows it.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { buildDir } = require('./helpers');

const skip = process.platform === 'win32' && 'the probe is built on Linux alone';
const clock = skip ? null : require(path.join(buildDir, 'test', 'tick_clock_probe.node'));

const MS = 2e6; // ticks
const T0 = 1e9;
const EPOCH = 1.7e15; // ns

// Reads 5 ms apart until two rates agree; returns the ticks of the last.
function calibrate(at = T0) {
  for (let i = 0; i < 3; i++, at += 5 * MS) {
    clock.set({ ticks: at });
    const reading = clock.now();
    assert.equal(reading.read, true, `read ${i} before the rate is known goes to the system clock`);
    assert.equal(reading.ns, reading.system);
  }
  return at - 5 * MS;
}

test('where the counter is not trusted, every reading is the system clock\'s', { skip }, () => {
  clock.start(false, T0, EPOCH);
  for (let at = T0; at < T0 + 20 * MS; at += MS / 4) {
    clock.set({ ticks: at });
    const reading = clock.now();
    assert.deepEqual(reading, { ns: reading.system, read: true, system: reading.system });
  }
});

test('once two rates agree, readings within a millisecond of a system read count ticks and match the system clock', { skip }, () => {
  clock.start(true, T0, EPOCH);
  const anchor = calibrate();
  for (let at = anchor + MS / 10; at < anchor + MS; at += MS / 10) {
    clock.set({ ticks: at });
    const reading = clock.now();
    assert.equal(reading.read, false);
    assert.equal(reading.ns, reading.system);
  }
  // Past the window: the system clock again, and a new anchor.
  clock.set({ ticks: anchor + MS });
  assert.equal(clock.now().read, true);
  clock.set({ ticks: anchor + MS + MS / 2 });
  assert.equal(clock.now().read, false);
});

test('a step of the system clock, either way, shows in the first reading past the window', { skip }, () => {
  for (const step of [3600e9, -3600e9]) {
    clock.start(true, T0, EPOCH);
    const anchor = calibrate();
    clock.set({ step, ticks: anchor + MS / 2 });
    const within = clock.now();
    assert.equal(within.read, false);
    assert.equal(within.ns, within.system - step, 'within the window: the time before the step');
    clock.set({ ticks: anchor + MS });
    const past = clock.now();
    assert.deepEqual([past.read, past.ns], [true, past.system]);
    clock.set({ ticks: anchor + MS + MS / 2 });
    const after = clock.now();
    assert.deepEqual([after.read, after.ns], [false, after.system]);
  }
});

test('a counter behind the anchor (another core\'s, or after a suspend) goes to the system clock', { skip }, () => {
  clock.start(true, T0, EPOCH);
  const anchor = calibrate();
  clock.set({ ticks: anchor - 1000 });
  const reading = clock.now();
  assert.deepEqual([reading.read, reading.ns], [true, reading.system]);
});

test('the rate is taken only from reads that were not interrupted, and only once two spans agree', { skip }, () => {
  // Every system read takes 30,000 ticks: no pair says when it was made.
  clock.start(true, T0, EPOCH);
  clock.set({ gap: 30000 });
  for (let at = T0; at < T0 + 40 * MS; at += MS / 2) {
    clock.set({ ticks: at });
    const reading = clock.now();
    assert.deepEqual([reading.read, reading.ns], [true, reading.system]);
  }
  // A step of 2 ms inside the second span: that span's rate is 0.7 ns a
  // tick, the first's 0.5; the rate is known once two spans agree again.
  clock.start(true, T0, EPOCH);
  const steps = [[0, 0], [5, 0], [10, 2e6], [15, 0], [20, 0]];
  for (const [ms, step] of steps) {
    clock.set({ ticks: T0 + ms * MS, step });
    assert.equal(clock.now().read, true, `reading at ${ms} ms`);
  }
  clock.set({ ticks: T0 + 20 * MS + MS / 2 });
  const reading = clock.now();
  assert.deepEqual([reading.read, reading.ns], [false, reading.system]);
});

// First of the machine's: no read before it has calibrated the clock.
test('primed on a thread, the machine\'s clock knows the counter\'s rate where it counts ticks, and counts none elsewhere', { skip }, () => {
  const { calibrated, ticks } = clock.prime();
  assert.equal(calibrated, ticks);
});

test('the machine\'s clock, read without a pause for 30 ms, stays within Date.now() around it', { skip }, () => {
  const before = Date.now();
  const run = clock.machine(30);
  const after = Date.now();
  // A millisecond either way: the counter's reading may sit a few ns on the
  // other side of a millisecond's edge.
  assert.ok(run.first >= before - 1 && run.last <= after + 1, JSON.stringify({ before, after, ...run }));
  assert.ok(run.last - run.first >= 30);
  assert.ok(Number.isInteger(run.first) && Number.isInteger(run.last));
});

test('read on eight threads at once, the machine\'s clock stays within the system clock\'s reads around each reading', { skip }, () => {
  assert.equal(clock.racing(8, 50), 0);
});
