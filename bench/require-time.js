#!/usr/bin/env node
'use strict';
// node bench/require-time.js [--runs N] [<package folder>...]
//
// What loading the package costs a program: in a fresh Node process each
// run, the time of require('wlan-watch') and of require('wlan-watch/watch')
// from each folder, a copy of the package with its add-ons (the checkout by
// default; laid out as installed, in prebuilds/, the loader also checks the
// C library); then that check alone (this checkout's target.js libcOf),
// beside process.report.getReport(), which the loader called for it before.
// Figures are medians over the runs, with the 10th and 90th percentiles.
const { spawnSync } = require('child_process');
const os = require('os');
const path = require('path');

const args = process.argv.slice(2);
let runs = 40;
const folders = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else folders.push(path.resolve(args[i]));
}
if (folders.length === 0) folders.push(path.join(__dirname, '..'));

// One measurement in a fresh process: milliseconds, printed as JSON.
function child(folder, what) {
  const target = JSON.stringify(path.join(__dirname, '..', 'target.js'));
  const [setup, body] = {
    module: ['', `require(${JSON.stringify(folder)})`],
    watch: ['', `require(${JSON.stringify(path.join(folder, 'watch'))})`],
    libcOf: [`const { libcOf } = require(${target});`, 'libcOf()'],
    getReport: ['', 'process.report.getReport()'],
  }[what];
  const source = `${setup} const t = process.hrtime.bigint(); ${body};
    console.log(Number(process.hrtime.bigint() - t) / 1e6);`;
  const result = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', env: { ...process.env, WLAN_WATCH_BUILD_DIR: '' } });
  if (result.status !== 0) throw new Error(`${what} in ${folder}: ${result.stderr}`);
  return Number(result.stdout.trim());
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
console.log(`${os.cpus().length} CPUs, load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}, Node ${process.version}, ` +
  `${runs} runs each, ms: median (p10-p90)`);
for (const [folder, kinds] of [...folders.map((f) => [f, ['module', 'watch']]), ['C library check', ['libcOf', 'getReport']]]) {
  const times = Object.fromEntries(kinds.map((k) => [k, []]));
  // Interleaved, so that a change of the machine's load touches every kind alike.
  for (let i = 0; i < runs; i++) for (const kind of kinds) times[kind].push(child(folder, kind));
  const cells = kinds.map((kind) => {
    const sorted = times[kind].sort((a, b) => a - b);
    return `${kind} ${quantile(sorted, 0.5).toFixed(2)} (${quantile(sorted, 0.1).toFixed(2)}-${quantile(sorted, 0.9).toFixed(2)})`;
  });
  console.log(`${folder}: ${cells.join(', ')}`);
}
