#!/usr/bin/env node
'use strict';
// The module against what a Node user would otherwise pick, on the real
// Wi-Fi stack of the test machine (test/vm/run-in-wifi-vm.sh), side by
// side in one run: the module (addEventListener), the watcher
// (wlan-watch/watch), `iw event` parsed in Node, and a 1 s poll of
// `iw dev <if> link`, each an observer process of its own
// (bench/wifi/observer.js).
//
//   npm run bench:wifi [-- --short] [-- --json]
//
// Latency from the trigger to the observer's callback over disconnect,
// reconnect, AP deauth and scan; events seen under fast churn against
// wpa_supplicant's and hostapd's own counts; CPU and RSS idle and under
// churn; the ratios. --short: a few of each, for CI, so that it keeps
// working. Outside the machine it starts one and runs itself there.
const { execFileSync, spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');

const root = path.join(__dirname, '..', '..');
const args = process.argv.slice(2);
const short = args.includes('--short');
const json = args.includes('--json');

if (process.env.WIFI_VM !== '1') {
  const vm = path.join(root, 'test', 'vm', 'run-in-wifi-vm.sh');
  const result = spawnSync(vm, ['--timeout', short ? '300' : '1200', '--', 'node', 'bench/wifi/run.js', ...args],
    { stdio: 'inherit' });
  process.exit(result.status ?? 1);
}

const env = process.env;
const STA = env.WIFI_VM_STA;
const CYCLES = short ? 3 : 30;
const CHURN = short ? 10 : 50;
const IDLE_MS = short ? 2000 : 10000;
const WAIT_MS = 8000;
// A 1 s poll may see a change up to a second late, or never.
const POLL_WAIT_MS = 2500;
const APPROACHES = ['module', 'watcher', 'iw-event', 'poll'];
const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

const now = () => performance.timeOrigin + performance.now();
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const cli = (tool, ctrl, iface, list) =>
  execFileSync(tool, ['-p', ctrl, '-i', iface, ...list], { encoding: 'utf8', timeout: 10000 }).trim();
const wpa = (...list) => cli('wpa_cli', env.WIFI_VM_WPA_CTRL, STA, list);
const hostapd = (...list) => cli('hostapd_cli', env.WIFI_VM_HOSTAPD_CTRL, env.WIFI_VM_AP, list);
const wpaState = () => /^wpa_state=(.*)$/m.exec(wpa('status'))[1];
const staAddress = fs.readFileSync(`/sys/class/net/${STA}/address`, 'utf8').trim();

async function until(what, check, ms = WAIT_MS, step = 20) {
  const end = now() + ms;
  while (!check()) {
    if (now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(step);
  }
}

function startObserver(approach) {
  const child = spawn(process.execPath, [path.join(__dirname, 'observer.js'), approach, STA],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const observer = { approach, child, events: [], pids: [child.pid], reports: [], ready: false };
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (message.ready) {
      if (message.pid) observer.pids.push(message.pid);
      observer.ready = true;
    } else if (message.report) {
      observer.reports.push(message.report);
    } else if (message.error) {
      throw new Error(`${approach}: ${message.error}`);
    } else {
      observer.events.push(message);
    }
  });
  return observer;
}

// CPU time in ms of the observer's processes (with the children they have
// waited for), and their resident memory in kB.
function usage(observer) {
  let ticks = 0;
  let rss = 0;
  for (const pid of observer.pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
      rss += Number(/^VmRSS:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch {
      // gone
    }
  }
  return { cpuMs: (ticks * 1000) / TICKS, rssKb: rss };
}

async function report(observer) {
  const count = observer.reports.length;
  observer.child.stdin.write('report\n');
  await until('a report', () => observer.reports.length > count, 30000);
  return observer.reports[count];
}

// The first event of `kind` an observer saw at or after `t0`.
function firstAfter(observer, kind, t0) {
  return observer.events.find((event) => event.kind === kind && event.t >= t0);
}

async function measure(observers, kind, trigger, latencies, label) {
  const t0 = now();
  trigger();
  const waiting = observers.filter((o) => !(o.approach === 'poll' && kind === 'scan'));
  const end = now() + WAIT_MS;
  for (const observer of waiting) {
    const limit = observer.approach === 'poll' ? t0 + POLL_WAIT_MS : end;
    while (!firstAfter(observer, kind, t0) && now() < limit) await delay(10);
    const event = firstAfter(observer, kind, t0);
    latencies[observer.approach][label].push(event ? event.t - t0 : null);
  }
}

const settle = (state) => until(`wpa_supplicant ${state}`, () => wpaState() === state, 30000, 50);

function stats(values) {
  const seen = values.filter((v) => v !== null).sort((a, b) => a - b);
  const at = (q) => seen[Math.min(seen.length - 1, Math.floor(q * seen.length))];
  return seen.length === 0
    ? { n: values.length, seen: 0 }
    : { n: values.length, seen: seen.length, p50: at(0.5), p95: at(0.95), max: seen[seen.length - 1] };
}

function countLines(file, pattern) {
  try {
    return fs.readFileSync(file, 'utf8').split('\n').filter((line) => pattern.test(line)).length;
  } catch {
    return null;
  }
}

async function main() {
  const observers = APPROACHES.map(startObserver);
  await until('the observers', () => observers.every((o) => o.ready), 30000);
  if (wpaState() !== 'COMPLETED') {
    wpa('enable_network', '0');
    await settle('COMPLETED');
  }
  await delay(1500);

  // Idle: nothing happens on the air.
  const idleStart = observers.map(usage);
  const idleT0 = now();
  await delay(IDLE_MS);
  const idleWall = now() - idleT0;
  const idle = observers.map((o, i) => {
    const u = usage(o);
    return { cpu: (u.cpuMs - idleStart[i].cpuMs) / idleWall, rssKb: u.rssKb };
  });

  // Latency: each trigger, CYCLES times, the poll given time to notice.
  const labels = ['disconnect', 'reconnect', 'AP deauth', 'scan'];
  const latencies = Object.fromEntries(APPROACHES.map((a) => [a, Object.fromEntries(labels.map((l) => [l, []]))]));
  for (let i = 0; i < CYCLES; i++) {
    await measure(observers, 'disconnected', () => wpa('disconnect'), latencies, 'disconnect');
    await settle('DISCONNECTED');
    await measure(observers, 'connected', () => wpa('reconnect'), latencies, 'reconnect');
    await settle('COMPLETED');
    await delay(1100);
    await measure(observers, 'disconnected', () => hostapd('deauthenticate', staAddress), latencies, 'AP deauth');
    await delay(500);
    await settle('COMPLETED');
    await delay(1100);
    await measure(observers, 'scan', () => execFileSync('iw', ['dev', STA, 'scan', 'trigger', 'freq', '2412']), latencies, 'scan');
    await delay(200);
  }

  // Churn: disconnect and reconnect as fast as wpa_supplicant goes.
  await delay(1500);
  const wpaLog = path.join(env.WIFI_VM_EXCHANGE, 'wpa_supplicant.log');
  const apLog = path.join(env.WIFI_VM_EXCHANGE, 'hostapd.log');
  const daemonCounts = () => ({
    wpaConnected: countLines(wpaLog, /CTRL-EVENT-CONNECTED/),
    wpaDisconnected: countLines(wpaLog, /CTRL-EVENT-DISCONNECTED/),
    apConnected: countLines(apLog, /AP-STA-CONNECTED/),
    apDisconnected: countLines(apLog, /AP-STA-DISCONNECTED/),
  });
  for (const o of observers) o.child.stdin.write('quiet\n');
  const before = await Promise.all(observers.map(report));
  const daemonsBefore = daemonCounts();
  const churnStart = observers.map(usage);
  const churnT0 = now();
  for (let i = 0; i < CHURN; i++) {
    wpa('disconnect');
    await settle('DISCONNECTED');
    wpa('reconnect');
    await settle('COMPLETED');
  }
  await delay(2500);  // the last events, and one more poll
  const churnWall = now() - churnT0;
  const usages = observers.map(usage);
  const after = await Promise.all(observers.map(report));
  const churn = observers.map((o, i) => {
    const delta = (key) => after[i][key] - before[i][key];
    return {
      cpu: (usages[i].cpuMs - churnStart[i].cpuMs) / churnWall,
      rssKb: usages[i].rssKb,
      connected: delta('connected'),
      disconnected: delta('disconnected'),
      records: delta('connected') + delta('disconnected') + delta('scan'),
    };
  });
  const wakeStart = before[0].wakeUps;
  const wakeEnd = after[0].wakeUps;
  const daemonsAfter = daemonCounts();
  const daemons = Object.fromEntries(Object.keys(daemonsAfter).map((k) =>
    [k, daemonsAfter[k] === null ? null : daemonsAfter[k] - daemonsBefore[k]]));
  for (const o of observers) o.child.stdin.write('exit\n');

  const results = {
    cycles: CYCLES,
    churnCycles: CHURN,
    latency: Object.fromEntries(APPROACHES.map((a) => [a, Object.fromEntries(labels.map((l) => [l, stats(latencies[a][l])]))])),
    idle: Object.fromEntries(APPROACHES.map((a, i) => [a, idle[i]])),
    churn: Object.fromEntries(APPROACHES.map((a, i) => [a, churn[i]])),
    daemons,
    readerWakeUpsPerRecord: wakeStart === null ? null : (wakeEnd - wakeStart) / churn[0].records,
  };
  if (json) {
    console.log(JSON.stringify(results, null, 2));
  } else {
    print(results, labels);
  }
  // What must hold for the figures to mean anything: the module and the
  // watcher saw every trigger and every churn event that wpa_supplicant saw.
  const faults = [];
  for (const a of ['module', 'watcher']) {
    for (const l of labels) {
      const s = results.latency[a][l];
      if (s.seen !== s.n) faults.push(`${a} saw ${s.seen} of ${s.n} ${l} triggers`);
    }
    const c = results.churn[a];
    if (d(daemons.wpaConnected, c.connected) || d(daemons.wpaDisconnected, c.disconnected)) {
      faults.push(`${a} saw ${c.connected}/${c.disconnected} of wpa_supplicant's ` +
        `${daemons.wpaConnected}/${daemons.wpaDisconnected} connections/disconnections under churn`);
    }
  }
  if (faults.length > 0) {
    console.error(`bench:wifi: ${faults.join('; ')}`);
    process.exit(1);
  }
  process.exit(0);
}

// Whether a count differs from the daemon's (where the daemon's is known).
const d = (daemon, seen) => daemon !== null && daemon !== seen;

function print(results, labels) {
  const fmt = (v, digits = 0) => (v === undefined || v === null ? '–' : v.toFixed(digits));
  console.log(`Latency from the trigger to the callback, ms (p50 / p95 / max; seen of ${results.cycles})`);
  console.log(`${'approach'.padEnd(10)}${labels.map((l) => l.padStart(24)).join('')}`);
  for (const a of APPROACHES) {
    const cells = labels.map((l) => {
      const s = results.latency[a][l];
      return (a === 'poll' && l === 'scan') ? '–' : `${fmt(s.p50)} / ${fmt(s.p95)} / ${fmt(s.max)} (${s.seen})`;
    });
    console.log(`${a.padEnd(10)}${cells.map((c) => c.padStart(24)).join('')}`);
  }
  console.log('\nRatios of p50 latency to the module\'s');
  for (const a of APPROACHES.slice(1)) {
    const cells = labels.map((l) => {
      const mine = results.latency[a][l].p50;
      const base = results.latency.module[l].p50;
      return mine === undefined || !base ? '–' : `${(mine / base).toFixed(2)}×`;
    });
    console.log(`${a.padEnd(10)}${cells.map((c) => c.padStart(24)).join('')}`);
  }
  const d = results.daemons;
  console.log(`\nUnder churn (${results.churnCycles} disconnect/reconnect cycles): events seen`);
  console.log(`  wpa_supplicant: ${d.wpaConnected} connected, ${d.wpaDisconnected} disconnected; ` +
    `hostapd: ${d.apConnected} stations connected, ${d.apDisconnected} disconnected`);
  for (const a of APPROACHES) {
    const c = results.churn[a];
    console.log(`  ${a.padEnd(10)} ${String(c.connected).padStart(4)} connected ${String(c.disconnected).padStart(4)} disconnected`);
  }
  console.log('\nCPU (% of one core) and RSS (MB)');
  console.log(`${'approach'.padEnd(10)}${['idle CPU', 'churn CPU', 'idle RSS', 'churn RSS'].map((h) => h.padStart(12)).join('')}`);
  for (const a of APPROACHES) {
    const i = results.idle[a];
    const c = results.churn[a];
    console.log(`${a.padEnd(10)}${[fmt(i.cpu * 100, 2), fmt(c.cpu * 100, 2), fmt(i.rssKb / 1024, 1), fmt(c.rssKb / 1024, 1)]
      .map((v) => v.padStart(12)).join('')}`);
  }
  const m = results.churn.module.cpu;
  console.log('\nCPU under churn against the module\'s:');
  for (const a of APPROACHES.slice(1)) {
    const ratio = m > 0 ? results.churn[a].cpu / m : null;
    console.log(`  ${a.padEnd(10)} ${ratio === null ? '–' : `${ratio.toFixed(1)}×`}`);
  }
  console.log(`\nThe module's reader woke ${fmt(results.readerWakeUpsPerRecord, 2)} times per record under churn`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
