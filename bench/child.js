'use strict';
// One measurement of one delivery path, in a process of its own so that no
// path or repetition disturbs another. Prints one JSON line and exits (an
// installed listener would keep the process alive).
//
//   node bench/child.js flood|producer|queued|latency|idle A|B|W|W100|B100|C|Cm [threads]
//
// EVENTS and WARMUP count listener calls: with 100 listeners per
// notification (W100, B100) the service sends a hundredth as many.
const { createListener } = require('./listener');
const { install, benchAddon, listenerForm } = require('./paths');

const EVENTS = 1e6;
const WARMUP = 30000; // a multiple of 3 (also its hundredth): the next round starts at code 7 again
const LATENCY_SAMPLES = 2000;
const LATENCY_INTERVAL_NS = 1e6; // 1 kHz
const IDLE_SETTLE_MS = 500;
const IDLE_WINDOW_MS = 1000;

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The service counts a background thread's calls when it finishes; the last
// call may reach the listener a moment before that.
async function serviceCalls(sim, expected) {
  if (sim === null) return;
  let calls = sim.stats().callbacks;
  for (let i = 0; i < 500 && calls < expected; i++) {
    await wait(10);
    calls = sim.stats().callbacks;
  }
  if (calls !== expected) throw new Error(`the service made ${calls} calls, expected ${expected}`);
}

// Notifications the service sends for `calls` listener calls, and the
// callback calls that makes.
const notifications = (path, calls) => calls / path.fanout;
const callbacks = (path, calls) => notifications(path, calls) * path.registrations;
// One order to check only where one thread calls one listener per notification.
const ordered = (path, threads) => threads === 1 && path.fanout === 1;

async function warmUp(path, probe) {
  const sent = notifications(path, WARMUP);
  probe.expect(WARMUP, path.codes(1, sent));
  const result = path.feed(1, sent);
  if (path.sim !== null && result.calls !== callbacks(path, WARMUP)) {
    throw new Error(`warm-up burst made ${result.calls} calls`);
  }
  await probe.delivered({ ordered: ordered(path, 1) });
  await serviceCalls(path.sim, callbacks(path, WARMUP));
}

// A bounded queue's loss when the loop fell behind (W): the records that
// reached the listener, those told as dropped, and the calls sent.
const accounted = (state) => ({
  delivered: state.codes[0] + state.codes[1] + state.codes[2],
  dropped: state.dropped,
  sent: state.target,
});

const rss = () => process.memoryUsage.rss();
const cpuNs = (usage) => (usage.user + usage.system) * 1e3;
const peakRss = () => process.resourceUsage().maxRSS * 1024;

// 1e6 events from `threads` service threads (background: the loop drains
// while they run), timed from the burst's start to the last listener call.
async function flood(path, probe, threads) {
  await warmUp(path, probe);
  const perThread = notifications(path, EVENTS) / threads;
  probe.expect(EVENTS, path.codes(threads, perThread));
  const before = rss();
  const cpuStart = process.cpuUsage();
  const start = process.hrtime.bigint();
  path.feed(threads, perThread, { background: true });
  const state = await probe.delivered({ ordered: ordered(path, threads) });
  const cpu = process.cpuUsage(cpuStart);
  await serviceCalls(path.sim, callbacks(path, WARMUP + EVENTS));
  const seconds = Number(state.end - start) / 1e9;
  return {
    // Listener calls made: a record dropped past a bounded queue is none.
    eventsPerSecond: (EVENTS - state.dropped) / seconds,
    peakRssBytesPerEvent: Math.max(0, peakRss() - before) / EVENTS,
    ...accounted(state),
    // Without service threads, all of it is the loop thread's work.
    ...(path.sim === null ? { drainCpuNsPerEvent: cpuNs(cpu) / EVENTS } : {}),
  };
}

// The same 1e6 events, with the loop held while the service threads call:
// their cost per call, and the memory of 1e6 queued events.
async function producer(path, probe, threads, events = EVENTS) {
  await warmUp(path, probe);
  const sent = notifications(path, events);
  const perThread = sent / threads;
  probe.expect(events, path.codes(threads, perThread));
  const before = rss();
  const result = path.feed(threads, perThread);
  const queued = rss();
  // The service threads are done: from here on the process's CPU time is
  // the loop thread delivering what they queued.
  const cpuStart = process.cpuUsage();
  if (result.calls !== callbacks(path, events)) throw new Error(`burst made ${result.calls} calls`);
  const state = await probe.delivered({ ordered: ordered(path, threads) });
  const cpu = process.cpuUsage(cpuStart);
  await serviceCalls(path.sim, callbacks(path, WARMUP + events));
  // A bounded queue (W) holds what fits and counts the rest as dropped.
  const queuedEvents = events - state.dropped;
  return {
    nsPerCall: result.nsPerCall,
    // The service threads' time for one notification, however many
    // registrations it reaches.
    nsPerNotification: (result.nsPerCall * result.calls) / sent,
    drainCpuNsPerEvent: cpuNs(cpu) / queuedEvents,
    queuedRssBytesPerEvent: Math.max(0, queued - before) / queuedEvents,
    peakRssBytesPerEvent: Math.max(0, peakRss() - before) / queuedEvents,
    ...accounted(state),
  };
}

// One service thread at 1 kHz; each sample is the listener's start minus
// the service thread's clock reading just before its call.
async function latency(path, probe) {
  if (path.sim === null) throw new Error('the floor has no service thread to measure from');
  if (path.fanout !== 1) throw new Error('latency is measured with one listener');
  await warmUp(path, probe);
  const timed = benchAddon('timed_burst');
  const skew = Number(timed.now() - process.hrtime.bigint());
  if (Math.abs(skew) > 1e6) throw new Error(`the service's clock is ${skew} ns off process.hrtime`);
  probe.expect(LATENCY_SAMPLES, path.codes(1, LATENCY_SAMPLES));
  const callTimes = new BigUint64Array(LATENCY_SAMPLES);
  timed.start(callTimes, LATENCY_INTERVAL_NS);
  const state = await probe.delivered({ ordered: true });
  await serviceCalls(path.sim, callbacks(path, WARMUP + LATENCY_SAMPLES));
  const samples = Array.from(callTimes, (t, i) => Number(state.arrivals[i] - t));
  if (samples.some((ns) => !(ns > 0))) throw new Error('a listener call started before its service call');
  samples.sort((a, b) => a - b);
  const rank = (p) => samples[Math.ceil(p * samples.length) - 1];
  return {
    p50Us: rank(0.5) / 1e3, p99Us: rank(0.99) / 1e3, maxUs: samples[samples.length - 1] / 1e3, ...accounted(state),
  };
}

// CPU time of the whole process over a quiet second, the listener installed
// and warmed up. The floor installs nothing: a bare process, for scale.
async function idle(path, probe) {
  await warmUp(path, probe);
  await wait(IDLE_SETTLE_MS);
  const start = process.hrtime.bigint();
  const before = process.cpuUsage();
  await wait(IDLE_WINDOW_MS);
  const used = process.cpuUsage(before);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return { cpuMsPerSecond: (used.user + used.system) / 1e3 / seconds };
}

// The service threads' time per notification where every path queues all
// it is sent: QUEUED_NOTIFICATIONS a burst, below the watcher's bound of
// 65,536 (and a multiple of 3, so each burst starts the codes' cycle
// again), the loop held, then delivered; the median of the bursts. W's
// 10⁶ of the producer's run are mostly dropped past the bound: that run
// is the cost under overflow.
const QUEUED_NOTIFICATIONS = 48000;
const QUEUED_ROUNDS = 5; // one with 100 listeners: its burst is already 4.8×10⁶ calls

async function queued(path, probe, threads) {
  await warmUp(path, probe);
  const sent = QUEUED_NOTIFICATIONS;
  const calls = sent * path.fanout;
  const rounds = path.fanout === 1 ? QUEUED_ROUNDS : 1;
  const perNotification = [];
  let dropped = 0;
  for (let round = 0; round < rounds; round++) {
    probe.expect(calls, path.codes(threads, sent / threads));
    const result = path.feed(threads, sent / threads);
    if (result.calls !== sent * path.registrations) throw new Error(`burst made ${result.calls} calls`);
    const state = await probe.delivered({ ordered: ordered(path, threads) });
    dropped += state.dropped;
    perNotification.push((result.nsPerCall * result.calls) / sent);
  }
  await serviceCalls(path.sim, callbacks(path, WARMUP) + rounds * sent * path.registrations);
  if (dropped !== 0) throw new Error(`${dropped} records dropped below the queue's bound`);
  perNotification.sort((a, b) => a - b);
  return {
    nsPerNotification: perNotification[perNotification.length >> 1],
    rounds,
    delivered: rounds * calls,
    dropped,
    sent: rounds * calls,
  };
}

const kinds = { flood, producer, queued, latency, idle };

async function main() {
  const [kind, name, threadsArg] = process.argv.slice(2);
  const measure = kinds[kind];
  if (measure === undefined) throw new Error(`unknown measurement ${kind}`);
  const threads = threadsArg === undefined ? 1 : Number(threadsArg);
  const probe = createListener({ stamp: kind === 'latency', form: listenerForm(name) });
  const path = install(name, probe.listener);
  const figures = await measure(path, probe, threads);
  process.stdout.write(`${JSON.stringify({ ok: true, kind, path: name, threads, ...figures })}\n`);
}

main().then(
  () => process.exit(0),
  (err) => {
    process.stdout.write(`${JSON.stringify({ ok: false, error: err.message })}\n`);
    process.exit(1);
  });
