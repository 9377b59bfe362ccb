#!/usr/bin/env node
'use strict';
// npm run bench [-- --json] [--reps N] [--seed N] [--only flood,producer,queued,latency,idle,stall]
//                [--from FILE: print the tables of a saved --json run]
//
// Measures the ways of getting a notification from a service thread to a
// JavaScript listener, on the same workload:
//   A  the module (addEventListener, fed by the simulated service's burst)
//   B  the reference: Node-API's thread-safe function (bench/reference.cc)
//   W  a watcher of wlan-watch/watch, its record built and emitted as 'change'
//   C  the floor: the loop thread calling the listener itself
//   C′ the floor again, each call made through MakeCallback as the module's
//      dispatcher makes it (a diagnostic: what that call alone costs)
// and, with every notification reaching 100 listeners in one environment,
//   W100  100 watchers (one session serves them all)
//   B100  100 listeners of the reference, a registration and a thread-safe
//         function each
// and W alone, the JS thread held for 6 s under a 4-thread burst (stall:
// bench/stall.js), the growth of RSS its queue's bound allows.
// Every measurement runs in a child process of its own (bench/child.js);
// the runs of all paths are shuffled together and repeated, and each figure
// is the median of its repetitions, with min and max. A run whose calls did
// not all arrive exactly once with the right arguments stops the benchmark.
const { spawnSync } = require('child_process');
const os = require('os');
const path = require('path');

const THREADS = [1, 4, 16];
// The paths of the main table, then those of the 100-listener table.
const PATHS = ['A', 'B', 'W', 'C', 'Cm'];
const FANOUT_PATHS = ['W', 'B', 'W100', 'B100'];
const LABELS = {
  A: 'A module', B: 'B thread-safe fn', W: 'W watcher', C: 'C floor', Cm: 'C′ MakeCallback',
  W100: '100 watchers', B100: '100 thread-safe fns',
};
// Ratios of medians printed beside each table: [key, label, over, under].
const RATIOS = [['AB', 'A/B', 'A', 'B'], ['AC', 'A/C', 'A', 'C'], ['ACm', 'A/C′', 'A', 'Cm'], ['WB', 'W/B', 'W', 'B']];
const FANOUT_RATIOS = [['WB', 'W/B', 'W', 'B'], ['W100B100', 'W100/B100', 'W100', 'B100'],
  ['W100W', 'W100/W', 'W100', 'W']];
// The floors have no threads: one run serves every T.
const threadless = (p) => p === 'C' || p === 'Cm';
const CHILD_TIMEOUT_MS = 120000;

function parseArgs(argv) {
  const options = { json: false, reps: 5, seed: Date.now() % 2147483647, only: null, from: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--json') options.json = true;
    else if (arg === '--reps') options.reps = Number(argv[++i]);
    else if (arg === '--seed') options.seed = Number(argv[++i]);
    else if (arg === '--only') options.only = String(argv[++i]).split(',');
    else if (arg === '--from') options.from = String(argv[++i]);
    else throw new Error(`unknown argument ${arg} (use --json, --reps N, --seed N, --only KINDS, --from FILE)`);
  }
  if (!Number.isInteger(options.reps) || options.reps < 1) throw new Error('--reps must be a positive integer');
  if (!Number.isInteger(options.seed)) throw new Error('--seed must be an integer');
  const kinds = ['flood', 'producer', 'queued', 'latency', 'idle', 'stall'];
  if (options.only && options.only.some((k) => !kinds.includes(k))) {
    throw new Error(`--only takes a comma-separated list of ${kinds.join(', ')}`);
  }
  return options;
}

// mulberry32: a small seeded generator, so that an order can be replayed.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function shuffle(items, next) {
  for (let i = items.length - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [items[i], items[j]] = [items[j], items[i]];
  }
  return items;
}

function jobs(reps, only) {
  const list = [];
  for (let rep = 0; rep < reps; rep++) {
    // 100 listeners: end to end and with the loop held, one sending thread.
    for (const p of ['W100', 'B100']) {
      list.push({ kind: 'flood', path: p, threads: 1 }, { kind: 'producer', path: p, threads: 1 });
    }
    // The service thread's time where every path queues all it is sent.
    for (const p of ['W', 'B', 'W100', 'B100']) list.push({ kind: 'queued', path: p, threads: 1 });
    for (const p of PATHS) {
      for (const t of threadless(p) ? [1] : THREADS) list.push({ kind: 'flood', path: p, threads: t });
      if (!threadless(p)) {
        for (const t of THREADS) list.push({ kind: 'producer', path: p, threads: t });
        list.push({ kind: 'latency', path: p, threads: 1 });
      }
      if (p !== 'Cm') list.push({ kind: 'idle', path: p, threads: 1 });
    }
    list.push({ kind: 'stall', path: 'W', threads: 4 });
  }
  return only ? list.filter((job) => only.includes(job.kind)) : list;
}

function runJob(job) {
  const args = job.kind === 'stall'
    ? [path.join(__dirname, 'stall.js')]
    : [path.join(__dirname, 'child.js'), job.kind, job.path, String(job.threads)];
  const result = spawnSync(process.execPath, args, { encoding: 'utf8', timeout: CHILD_TIMEOUT_MS });
  const what = `${job.kind} ${job.path} T=${job.threads}`;
  if (result.error) throw new Error(`${what}: ${result.error.message}`);
  const lines = result.stdout.trim().split('\n');
  let report = null;
  try {
    report = JSON.parse(lines[lines.length - 1]);
  } catch {
    // reported below
  }
  // The stall's script reports its figures alone.
  if (job.kind === 'stall' && report !== null && result.status === 0) {
    report = { ok: true, kind: job.kind, path: job.path, threads: job.threads, ...report };
  }
  if (result.status !== 0 || report === null || report.ok !== true) {
    const reason = report && report.error ? report.error : `exit status ${result.status}, signal ${result.signal}`;
    throw new Error(`${what}: ${reason}\n${result.stderr}`);
  }
  return report;
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1], runs: sorted.length };
}

// The figures, in the order they are printed: [key, label, kind, field,
// threads, unit, scale, better].
function figureRows() {
  const rows = [];
  for (const t of THREADS) {
    rows.push([`eventsPerSecond.T${t}`, `events/s end to end, T=${t}`, 'flood', 'eventsPerSecond', t, 'M/s', 1e-6, 'higher']);
  }
  // All of it queued (4.8×10⁴ a burst, below W's bound), and the 10⁶ of
  // the held-loop run, most of which W drops: the cost under overflow.
  rows.push(['queuedNs.T1', 'ns per notification on service threads, all queued, T=1', 'queued', 'nsPerNotification',
    1, 'ns', 1, 'lower']);
  for (const t of THREADS) {
    rows.push([`nsPerCall.T${t}`, `ns per call on service threads, 1e6 (W: overflow), T=${t}`, 'producer', 'nsPerCall',
      t, 'ns', 1, 'lower']);
  }
  rows.push(['latency.p50', 'latency p50, 1 kHz', 'latency', 'p50Us', 1, 'µs', 1, 'lower']);
  rows.push(['latency.p99', 'latency p99, 1 kHz', 'latency', 'p99Us', 1, 'µs', 1, 'lower']);
  rows.push(['latency.max', 'latency max, 1 kHz', 'latency', 'maxUs', 1, 'µs', 1, 'lower']);
  for (const t of THREADS) {
    rows.push([`peakRss.T${t}`, `peak RSS growth per event, flood T=${t}`, 'flood', 'peakRssBytesPerEvent', t, 'B', 1, 'lower']);
  }
  for (const t of THREADS) {
    rows.push([`queuedRss.T${t}`, `RSS growth per event, 1e6 queued, T=${t}`, 'producer', 'queuedRssBytesPerEvent', t, 'B', 1, 'lower']);
  }
  rows.push(['idleCpu', 'idle CPU, listener installed', 'idle', 'cpuMsPerSecond', 1, 'ms/s', 1, 'lower']);
  rows.push(['stallRss', 'RSS growth over a 6 s stall, 4 threads', 'stall', 'rssGrowthMB', 4, 'MB', 1, 'lower']);
  // For the floors, their flood is nothing but the loop thread's work.
  rows.push([`drain.T1`, 'loop thread CPU ns per event, 1e6 queued', (p) => (threadless(p) ? 'flood' : 'producer'),
    'drainCpuNsPerEvent', 1, 'ns', 1, 'lower']);
  return rows;
}

// Rows of the 100-listener table; counts are per listener call unless they
// say per notification.
function fanoutRows() {
  return [
    ['eventsPerSecond.T1', 'listener calls/s end to end, T=1', 'flood', 'eventsPerSecond', 1, 'M/s', 1e-6, 'higher'],
    // Every path queues all it is sent (W and B too, beside W100 and B100).
    ['queuedNs.T1', 'ns per notification on service threads, all queued, T=1', 'queued', 'nsPerNotification', 1,
      'ns', 1, 'lower'],
    // 10⁴ notifications, the loop held; W's 10⁶ are mostly dropped.
    ['nsPerNotification.T1', 'ns per notification on service threads, 1e4 (W: 1e6, overflow)', 'producer',
      'nsPerNotification', 1, 'ns', 1, 'lower'],
    ['drain.T1', 'loop thread CPU ns per listener call, 1e6 queued', 'producer', 'drainCpuNsPerEvent', 1, 'ns', 1,
      'lower'],
    ['queuedRss.T1', 'RSS growth per listener call, 1e6 queued', 'producer', 'queuedRssBytesPerEvent', 1, 'B', 1,
      'lower'],
  ];
}

function collect(reports, rows, paths, ratios) {
  const figures = {};
  for (const [key, label, kind, field, threads, unit, scale, better] of rows) {
    const perPath = {};
    for (const p of paths) {
      const values = reports
        .filter((r) => r.kind === (typeof kind === 'function' ? kind(p) : kind) && r.path === p &&
          r.threads === (threadless(p) ? 1 : threads))
        .map((r) => r[field])
        .filter((v) => typeof v === 'number' && Number.isFinite(v));
      if (values.length > 0) perPath[p] = summary(values);
    }
    const ratio = (x, y) => (perPath[x] && perPath[y] && perPath[y].median !== 0
      ? perPath[x].median / perPath[y].median : null);
    figures[key] = {
      label, unit, scale, better, ...perPath,
      ratios: Object.fromEntries(ratios.map(([name, , x, y]) => [name, ratio(x, y)])),
    };
  }
  return figures;
}

// The worst median over T of a path's figure, or null.
function worst(figures, prefix, p) {
  const medians = THREADS.map((t) => figures[`${prefix}.T${t}`][p]).filter(Boolean).map((f) => f.median);
  return medians.length > 0 ? Math.max(...medians) : null;
}

// The watcher's runs in which delivered plus dropped was not what was sent
// (each run's own check stops the bench first; this counts them again
// from the figures reported), and how many runs reported them.
function accounting(reports) {
  const runs = reports.filter((r) => r.path.startsWith('W') && typeof r.sent === 'number');
  const wrong = runs.filter((r) => r.delivered + r.dropped !== r.sent).length;
  return { runs: runs.length, wrong, dropped: runs.reduce((n, r) => n + r.dropped, 0) };
}

function goals(figures, fanout, reports) {
  const list = [];
  const add = (what, value, ok, owner = 'A') => list.push({ owner, goal: what, value, met: value !== null && ok(value) });
  add('throughput A/B >= 1.0 at T=1', figures['eventsPerSecond.T1'].ratios.AB, (v) => v >= 1.0);
  add('throughput A/B >= 1.2 at T=16', figures['eventsPerSecond.T16'].ratios.AB, (v) => v >= 1.2);
  for (const t of THREADS) {
    add(`throughput A/C >= 0.9 at T=${t}`, figures[`eventsPerSecond.T${t}`].ratios.AC, (v) => v >= 0.9);
  }
  add('producer ns A/B <= 0.5 at T=1', figures['nsPerCall.T1'].ratios.AB, (v) => v <= 0.5);
  add('latency p50 A/B <= 1.1', figures['latency.p50'].ratios.AB, (v) => v <= 1.1);
  add('idle CPU of A < 1 ms/s', figures.idleCpu.A ? figures.idleCpu.A.median : null, (v) => v < 1);
  add('peak RSS of A <= 64 B per queued event (worst T)', worst(figures, 'peakRss', 'A'), (v) => v <= 64);
  const w = (what, value, ok) => add(what, value, ok, 'W');
  w('throughput W/B >= 0.9 at T=1', figures['eventsPerSecond.T1'].ratios.WB, (v) => v >= 0.9);
  w('throughput W/B >= 1.0 at T=16', figures['eventsPerSecond.T16'].ratios.WB, (v) => v >= 1.0);
  w('service-thread ns W/B <= 2 at T=1, all queued', figures['queuedNs.T1'].ratios.WB, (v) => v <= 2);
  w('service-thread ns per notification W100/W <= 2, all queued', fanout['queuedNs.T1'].ratios.W100W, (v) => v <= 2);
  w('RSS of W <= 128 B per queued record (worst T)', worst(figures, 'queuedRss', 'W'), (v) => v <= 128);
  w('latency p50 W/B <= 1.1', figures['latency.p50'].ratios.WB, (v) => v <= 1.1);
  w('6 s stall under a 4-thread burst grows RSS < 64 MB (worst run)',
    figures.stallRss.W ? figures.stallRss.W.max : null, (v) => v < 64);
  const counted = accounting(reports);
  w(`delivered + dropped = sent in every W run (${counted.runs} runs, ${counted.dropped} dropped): runs off`,
    counted.runs > 0 ? counted.wrong : null, (v) => v === 0);
  return list;
}

function machine() {
  const cpus = os.cpus();
  return {
    cpu: cpus.length > 0 ? cpus[0].model.trim() : 'unknown',
    cores: cpus.length,
    memoryGiB: Math.round(os.totalmem() / 2 ** 30),
    os: `${os.type()} ${os.release()} ${os.arch()}`,
    node: process.version,
  };
}

const fmt = (v, scale = 1) => {
  if (v === null || v === undefined) return '–';
  const x = v * scale;
  if (Math.abs(x) >= 100) return x.toFixed(0);
  if (Math.abs(x) >= 10) return x.toFixed(1);
  return x.toFixed(2);
};

function table(figures, paths, ratios) {
  const cell = (f, p) => (f[p] ? `${fmt(f[p].median, f.scale)} (${fmt(f[p].min, f.scale)}–${fmt(f[p].max, f.scale)})` : '–');
  const header = ['figure', 'unit', ...paths.map((p) => LABELS[p]), ...ratios.map(([, label]) => label)];
  const rows = Object.values(figures).map((f) => [
    f.label, f.unit, ...paths.map((p) => cell(f, p)), ...ratios.map(([name]) => fmt(f.ratios[name])),
  ]);
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ');
  return [line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)];
}

function printTable(result) {
  const { figures, fanout, goals: goalList, machine: m, options, seconds, load } = result;
  const out = [];
  out.push(`wlan-watch bench: median (min–max) of ${options.reps} runs each, order shuffled (seed ${options.seed})`);
  out.push('');
  out.push(...table(figures, PATHS, RATIOS));
  out.push('C and C′ have no threads: one run of theirs serves every T. Ratios are of medians.');
  out.push('');
  out.push('every notification to 100 listeners in one environment (W and B: to one, as above):');
  out.push(...table(fanout, FANOUT_PATHS, FANOUT_RATIOS));
  out.push('');
  for (const [owner, title] of [['A', 'goals:'], ['W', 'goals of the watcher (W):']]) {
    out.push(title);
    for (const g of goalList.filter((x) => x.owner === owner)) {
      const verdict = g.value === null ? 'not measured' : g.met ? 'met   ' : 'MISSED';
      const value = g.value === null ? '–' : g.value < 10 ? g.value.toFixed(3) : fmt(g.value);
      out.push(`  ${verdict}  ${g.goal}: ${value}`);
    }
  }
  out.push('');
  out.push(`machine: ${m.cpu}, ${m.cores} cores, ${m.memoryGiB} GiB, ${m.os}, Node ${m.node}`);
  out.push(`load average at start ${load.start.toFixed(2)}, at end ${load.end.toFixed(2)}; ${result.runs} child runs in ${seconds.toFixed(0)} s`);
  if (load.start > 1 || load.end > 1) out.push('note: the machine was busy with other work; figures are noisier than usual');
  console.log(out.join('\n'));
}

function main() {
  const options = parseArgs(process.argv.slice(2));
  if (options.from !== null) {
    printTable(JSON.parse(require('fs').readFileSync(options.from, 'utf8')));
    return;
  }
  const began = Date.now();
  const loadStart = os.loadavg()[0];
  const list = shuffle(jobs(options.reps, options.only), random(options.seed));
  const reports = [];
  list.forEach((job, i) => {
    if (!options.json && process.stderr.isTTY) {
      process.stderr.write(`\r[${i + 1}/${list.length}] ${job.kind} ${job.path} T=${job.threads}      `);
    }
    reports.push(runJob(job));
  });
  if (!options.json && process.stderr.isTTY) process.stderr.write('\r\x1b[K');
  const figures = collect(reports, figureRows(), PATHS, RATIOS);
  const fanout = collect(reports, fanoutRows(), FANOUT_PATHS, FANOUT_RATIOS);
  const result = {
    options,
    machine: machine(),
    load: { start: loadStart, end: os.loadavg()[0] },
    runs: reports.length,
    seconds: (Date.now() - began) / 1e3,
    figures,
    fanout,
    goals: goals(figures, fanout, reports),
  };
  if (options.json) console.log(JSON.stringify(result, null, 2));
  else printTable(result);
}

try {
  main();
  process.exit(0);
} catch (err) {
  console.error(`wlan-watch bench: ${err.message}`);
  process.exit(1);
}
