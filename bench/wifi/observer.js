'use strict';
// One observer of the Wi-Fi benchmark (bench/wifi/run.js), in a process of
// its own so that its CPU time and memory are its own:
//
//   node bench/wifi/observer.js module|watcher|iw-event|poll STA
//
// It prints one JSON line per event it sees, { kind, t } with kind one of
// 'connected', 'disconnected', 'scan' and t the wall clock in ms (the
// clock the runner takes its trigger times from), and { ready } once it
// listens. Lines on stdin: 'quiet' from then on only counts the events, as
// an application's own listener would do little (so that churn measures
// the approach, not this process's printing); 'report' prints { report }
// with those counts and the module's reader thread's wake-ups, where it
// has one; 'exit' ends it.
const { spawn, execFile } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');

const [approach, sta] = process.argv.slice(2);
const root = path.join(__dirname, '..', '..');
const now = () => performance.timeOrigin + performance.now();
const emit = (object) => process.stdout.write(`${JSON.stringify(object)}\n`);
let quiet = false;
const counts = { connected: 0, disconnected: 0, scan: 0 };
const seen = (kind) => {
  counts[kind] += 1;
  if (!quiet) emit({ kind, t: now() });
};

function readerWakeUps() {
  for (const tid of fs.readdirSync('/proc/self/task')) {
    try {
      if (fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim() !== 'wlan-nl80211') continue;
      const status = fs.readFileSync(`/proc/self/task/${tid}/status`, 'utf8');
      return Number(/^voluntary_ctxt_switches:\s+(\d+)$/m.exec(status)[1]);
    } catch {
      // a thread that ended meanwhile
    }
  }
  return null;
}

const kinds = {
  module: {
    wlan_notification_acm_connection_complete: 'connected',
    wlan_notification_acm_disconnected: 'disconnected',
    wlan_notification_acm_scan_complete: 'scan',
  },
  watcher: { connected: 'connected', 'connect-failed': 'connected', disconnected: 'disconnected', 'scan-complete': 'scan' },
};

switch (approach) {
  case 'module': {
    require(root).addEventListener(null, (error, event) => {
      if (!error && kinds.module[event.code]) seen(kinds.module[event.code]);
    });
    emit({ ready: true });
    break;
  }
  case 'watcher': {
    const watcher = require(path.join(root, 'watch')).watch({ ignoreDuplicates: false });
    watcher.on('change', (record) => {
      if (kinds.watcher[record.kind]) seen(kinds.watcher[record.kind]);
    });
    watcher.on('error', (error) => emit({ error: error.message }));
    emit({ ready: true });
    break;
  }
  case 'iw-event': {
    // What a Node user would otherwise write: iw's own event monitor, its
    // lines parsed as they come.
    const iw = spawn('iw', ['event'], { stdio: ['ignore', 'pipe', 'inherit'] });
    const ours = `${sta} `;
    readline.createInterface({ input: iw.stdout }).on('line', (line) => {
      if (!line.startsWith(ours)) return;
      if (/: connected to /.test(line)) seen('connected');
      else if (/: disconnected/.test(line)) seen('disconnected');
      else if (/: scan finished/.test(line)) seen('scan');
    });
    iw.on('spawn', () => setTimeout(() => emit({ ready: true, pid: iw.pid }), 200));
    break;
  }
  case 'poll': {
    // The other common way: ask `iw dev <if> link` once a second.
    let connected = null;
    const poll = () => execFile('iw', ['dev', sta, 'link'], (error, stdout) => {
      if (error) return;
      const now = stdout.startsWith('Connected to');
      if (connected !== null && now !== connected) seen(now ? 'connected' : 'disconnected');
      connected = now;
    });
    setInterval(poll, 1000);
    poll();
    emit({ ready: true });
    break;
  }
  default:
    throw new Error(`unknown approach ${approach}`);
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  if (line === 'quiet') quiet = true;
  if (line === 'report') emit({ report: { wakeUps: readerWakeUps(), ...counts } });
  if (line === 'exit') process.exit(0);
});
