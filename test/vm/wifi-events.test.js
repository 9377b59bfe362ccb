'use strict';
// The module against a real Wi-Fi stack: runs inside the machine of
// run-in-wifi-vm.sh (mac80211_hwsim, hostapd on the access point,
// wpa_supplicant on the station), with the listener on the nl80211 backend.
//
//   test/vm/run-in-wifi-vm.sh -- node --test test/vm/wifi-events.test.js
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawn, spawnSync } = require('child_process');
const { Worker } = require('worker_threads');
const fs = require('fs');
const path = require('path');
const { root, buildDir, exitWhenDone } = require('../helpers');

const env = process.env;
const inVm = env.WIFI_VM === '1';

const SCAN = 'wlan_notification_acm_scan_complete';
const CONNECTED = 'wlan_notification_acm_connection_complete';
const DISCONNECTED = 'wlan_notification_acm_disconnected';
// Under emulation a scan or an association takes seconds.
const WAIT_MS = 30000;
const RADIO_ON = { software: 'on', hardware: 'on' };

function cli(tool, ctrl, iface, args) {
  return execFileSync(tool, ['-p', ctrl, '-i', iface, ...args], { encoding: 'utf8', timeout: 10000 }).trim();
}
const wpa = (...args) => cli('wpa_cli', env.WIFI_VM_WPA_CTRL, env.WIFI_VM_STA, args);
const hostapd = (...args) => cli('hostapd_cli', env.WIFI_VM_HOSTAPD_CTRL, env.WIFI_VM_AP, args);

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, check) {
  const end = Date.now() + WAIT_MS;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(200);
  }
}

const wpaState = () => /^wpa_state=(.*)$/m.exec(wpa('status'))[1];
// One channel: a scan of all of them takes seconds under emulation.
const scan = () => execFileSync('iw', ['dev', env.WIFI_VM_STA, 'scan', 'trigger', 'freq', '2412'], { timeout: 10000 });
const radios = (...step) => execFileSync(env.WIFI_VM_RADIOS, step, { encoding: 'utf8', timeout: 60000 });

const descriptors = () => fs.readdirSync('/proc/self/fd').length;

// This process's generic-netlink sockets (node has none of its own), each
// with its descriptor and the kernel's figures for it.
function genericNetlinkSockets() {
  const fds = new Map();
  for (const fd of fs.readdirSync('/proc/self/fd')) {
    let link;
    try {
      link = fs.readlinkSync(`/proc/self/fd/${fd}`);
    } catch {
      continue;  // the directory's own descriptor, closed by now
    }
    const inode = /^socket:\[(\d+)\]$/.exec(link);
    if (inode) fds.set(inode[1], Number(fd));
  }
  const [header, ...rows] = fs.readFileSync('/proc/net/netlink', 'utf8').trim().split('\n');
  const names = header.trim().split(/\s+/);
  return rows
    .map((row) => Object.fromEntries(row.trim().split(/\s+/).map((value, i) => [names[i], value])))
    .filter((socket) => socket.Eth === '16' && fds.has(socket.Inode))
    .map((socket) => ({ fd: fds.get(socket.Inode), port: Number(socket.Pid), drops: Number(socket.Drops) }));
}

// How often the backend's reader thread has gone to sleep and woken again:
// it blocks in recvmsg between datagrams, so each datagram it is handed is
// one voluntary switch.
function readerWakeUps() {
  for (const tid of fs.readdirSync('/proc/self/task')) {
    let comm;
    try {
      comm = fs.readFileSync(`/proc/self/task/${tid}/comm`, 'utf8').trim();
    } catch {
      continue;  // a thread that ended meanwhile
    }
    if (comm !== 'wlan-nl80211') continue;
    const status = fs.readFileSync(`/proc/self/task/${tid}/status`, 'utf8');
    return Number(/^voluntary_ctxt_switches:\s+(\d+)$/m.exec(status)[1]);
  }
  throw new Error('no reader thread');
}

function openFilesLimit() {
  const line = fs.readFileSync('/proc/self/limits', 'utf8').split('\n').find((l) => l.startsWith('Max open files'));
  return Number(line.split(/\s+/)[3]);
}

// Runs `script` in sh while this process is stopped: the kernel queues
// what it sends meanwhile, as for a process that is busy for a while.
function whileStopped(script) {
  return new Promise((resolve, reject) => {
    const child = spawn('sh', ['-c', `trap 'kill -CONT ${process.pid}' EXIT\nkill -STOP ${process.pid}\n${script}`],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (data) => { stderr += data; });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`exit ${code}: ${stderr}`))));
  });
}

// Every call of one listener, in order.
class Recorder {
  constructor() {
    this.calls = [];
    this.listener = (error, event) => {
      this.calls.push(error ? `error: ${error.message}` : event.code);
    };
  }

  mark() {
    return this.calls.length;
  }

  since(mark) {
    return this.calls.slice(mark);
  }

  errors(mark = 0) {
    return this.since(mark).filter((call) => call.startsWith('error'));
  }

  count(code, mark = 0) {
    return this.since(mark).filter((call) => call === code).length;
  }

  // The position of the first `code` from `mark` on.
  async next(code, mark, times = 1) {
    try {
      await until(`${times} × ${code}`, () => this.count(code, mark) >= times);
    } catch (err) {
      err.message += `; calls since: ${JSON.stringify(this.since(mark))}`;
      throw err;
    }
    return mark + this.since(mark).indexOf(code);
  }
}

// What a session of the probe's own receives, payloads included: the
// records the watcher is made of.
class RecordLog {
  constructor(probe) {
    this.probe = probe;
    this.all = [];
  }

  pull() {
    this.all.push(...this.probe.takeRecords());
    return this.all;
  }

  mark() {
    return this.pull().length;
  }

  since(mark) {
    return this.pull().slice(mark);
  }

  // The first record from `mark` on that `match` accepts.
  async next(what, mark, match) {
    let found;
    try {
      await until(what, () => (found = this.since(mark).find(match)) !== undefined);
    } catch (err) {
      err.message += `; records since: ${JSON.stringify(this.since(mark).map(({ source, code }) => [source, code]))}`;
      throw err;
    }
    return found;
  }
}

const ACM_SOURCE = 8;
const MSM_SOURCE = 0x10;
const IEEE = 0x7f000000;
const BY_PEER = 0x10000;
const is = (source, code, guid) => (record) => record.source === source && record.code === code && (!guid || record.guid === guid);

// What the probe's session got, as the kinds of the watcher's records.
function kindOf({ source, code, payload }) {
  if (source === MSM_SOURCE) return { 6: 'roamed', 7: 'radio' }[code] || null;
  switch (code) {
    case 7: return 'scan-complete';
    case 8: return 'scan-failed';
    case 10: return payload && payload.reason !== 0 ? 'connect-failed' : 'connected';
    case 21: return 'disconnected';
    case 13: return 'interface-added';
    case 14: return 'interface-removed';
    default: return null;
  }
}

// A watcher in a worker, its records posted back in order.
function workerWatcher(watchPath) {
  const worker = new Worker(`
    const { parentPort, workerData } = require('worker_threads');
    const watcher = require(workerData).watch({ ignoreDuplicates: false });
    watcher.on('change', (record) => parentPort.postMessage({ kind: record.kind, id: record.interface.id }));
    watcher.on('error', (error) => parentPort.postMessage({ error: error.message }));
    parentPort.postMessage('open');`, { eval: true, workerData: watchPath });
  const records = [];
  const opened = new Promise((resolve, reject) => {
    worker.on('message', (message) => (message === 'open' ? resolve() : records.push(message)));
    worker.on('error', reject);
  });
  worker.unref();
  return { records, opened };
}

describe('real Wi-Fi events through nl80211', { skip: !inVm && 'runs inside test/vm/run-in-wifi-vm.sh' }, () => {
  exitWhenDone();
  const { addEventListener } = require(root);
  const probe = inVm ? require(path.join(buildDir, 'test', 'nl80211_probe.node')) : null;
  const first = new Recorder();
  const second = new Recorder();
  // Sessions on the system's stack, each reporting every event to the
  // listener installed last.
  let sessions = 0;
  let current = null;
  const install = (recorder) => {
    addEventListener(null, recorder.listener);
    sessions += 1;
    current = recorder;
  };
  const staAddress = inVm ? fs.readFileSync(`/sys/class/net/${env.WIFI_VM_STA}/address`, 'utf8').trim() : '';
  const apAddress = inVm ? fs.readFileSync(`/sys/class/net/${env.WIFI_VM_AP}/address`, 'utf8').trim() : '';
  const staGuid = inVm ? probe.interfaceGuid(env.WIFI_VM_STA) : '';
  const log = new RecordLog(probe);
  const watchPath = path.join(root, 'watch');
  const { watch, interfaces } = inVm ? require(watchPath) : {};
  // Two watchers here, one in a worker, from the first test on; marks are
  // where each stood once all had the first scan.
  const watched = [];
  let inWorker = null;
  const marks = {};
  const description = () => {
    const phy = fs.readFileSync(`/sys/class/net/${env.WIFI_VM_STA}/phy80211/name`, 'utf8').trim();
    return `mac80211_hwsim (${phy})`;
  };

  test('interfaces() at start: the station interface, disconnected; two watchers here and one in a worker', async () => {
    const listed = await interfaces();
    assert.deepEqual(listed.map((entry) => ({ ...entry, radio: entry.radio && { ...entry.radio } })), [{ id: staGuid,
      name: env.WIFI_VM_STA, description: description(), state: 'disconnected', ssid: null, ssidBytes: null, bssid: null,
      profile: null, radio: RADIO_ON }]);
    for (let i = 0; i < 2; i++) {
      const records = [];
      const watcher = watch({ ignoreDuplicates: false });
      watcher.on('change', (record) => records.push(record));
      watcher.on('error', (error) => records.push({ error: error.message }));
      watched.push({ watcher, records });
    }
    inWorker = workerWatcher(watchPath);
    await inWorker.opened;
    probe.recordSession(ACM_SOURCE | MSM_SOURCE);
    // The source the watcher opens on Linux, beside them.
    assert.equal(probe.openSource(), null);
    // Once a scan has reached every one of them, all are listening.
    scan();
    const all = () => [...watched.map((w) => w.records), inWorker.records];
    await until('the first scan everywhere', () => log.pull().some(is(ACM_SOURCE, 7)) &&
      all().every((records) => records.some((record) => record.kind === 'scan-complete')));
    marks.log = log.all.findIndex(is(ACM_SOURCE, 7)) + 1;
    marks.watchers = all().map((records) => records.findIndex((record) => record.kind === 'scan-complete') + 1);
    assert.deepEqual(all().flat().filter((record) => record.error), []);
  });

  test('a triggered scan gives scan_complete', async () => {
    install(first);
    assert.equal(wpa('scan'), 'OK');
    await first.next(SCAN, 0);
    assert.deepEqual(first.calls.filter((call) => call.startsWith('error')), []);
  });

  // Still quiet here: no network enabled, so wpa_supplicant does not scan
  // by itself, and the only scan is ours; this one by another program.
  test('each registration is reported to on its own', async () => {
    install(second);
    const before = first.mark();
    execFileSync('iw', ['dev', env.WIFI_VM_STA, 'scan', 'trigger'], { timeout: 10000 });
    await second.next(SCAN, 0, 2);
    assert.equal(first.count(SCAN, before), 0);
  });

  test('enabling the network gives connection_complete', async () => {
    const mark = second.mark();
    assert.equal(wpa('enable_network', '0'), 'OK');
    await second.next(CONNECTED, mark);
    assert.equal(second.count(DISCONNECTED, mark), 0, JSON.stringify(second.since(mark)));
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
  });

  test('the event source\'s connection: one event, named by the station\'s adapter; and the station listed connected', async () => {
    const ssid = Buffer.from(env.WIFI_VM_SSID);
    const adapter = { id: staGuid, name: env.WIFI_VM_STA, description: description() };
    const events = [];
    await until('the source\'s connected event', () => {
      events.push(...probe.takeEvents().map((event) => ({ ...event, adapter: event.adapter && { ...event.adapter } })));
      return events.some((event) => event.kind === 'connected');
    });
    const connected = events.filter((event) => event.kind === 'connected');
    assert.equal(connected.length, 1, JSON.stringify(events.map((event) => event.kind)));
    assert.deepEqual({ ...connected[0], reason: { ...connected[0].reason }, time: 0 }, {
      kind: 'connected', source: 'acm', code: 10, time: 0, adapter, ssid, bssid: apAddress,
      reason: { space: 'wlan', code: 0, status: false, byPeer: null }, profile: null,
      repeats: false, reasonText: 'The operation succeeded.' });
    assert.ok(events.every((event) => event.adapter && event.adapter.name === env.WIFI_VM_STA), JSON.stringify(events));
    const { failure, adapters } = probe.querySource();
    assert.equal(failure, null);
    assert.deepEqual(adapters.map((entry) => ({ ...entry, adapter: { ...entry.adapter } })),
      [{ adapter, state: 'connected', ssid, bssid: apAddress }]);
  });

  test('the record of the connection: the station\'s interface, hostapd\'s SSID and BSSID', async () => {
    const ssid = Buffer.from(env.WIFI_VM_SSID);
    const connected = await log.next('MSM connected', 0, is(MSM_SOURCE, 4));
    assert.deepEqual({ ...connected.payload }, { ssid, bssid: apAddress, reason: 0 });
    assert.equal(connected.guid, staGuid);
    const complete = await log.next('ACM connection_complete', 0, is(ACM_SOURCE, 10));
    assert.deepEqual({ ...complete, payload: { ...complete.payload } },
      { source: ACM_SOURCE, code: 10, guid: staGuid, size: complete.size, payload: { ssid, reason: 0, bssType: 1 } });
  });

  test('the watcher\'s connected record: SSID, BSSID and the interface; interfaces() then shows the link', async () => {
    const [{ records }] = watched;
    await until('connected', () => records.some((record) => record.kind === 'connected'));
    const record = records.find((r) => r.kind === 'connected');
    assert.equal(record.ssid, env.WIFI_VM_SSID);
    assert.deepEqual(record.ssidBytes, Buffer.from(env.WIFI_VM_SSID));
    assert.equal(record.bssid, apAddress);
    assert.deepEqual({ ...record.interface }, { id: staGuid, name: env.WIFI_VM_STA, description: description() });
    assert.equal(record.profile, null);
    const [station] = await interfaces();
    assert.deepEqual({ ...station, ssidBytes: null, radio: { ...station.radio } }, { id: staGuid, name: env.WIFI_VM_STA,
      description: description(), state: 'connected', ssid: env.WIFI_VM_SSID, ssidBytes: null, bssid: apAddress,
      profile: null, radio: RADIO_ON });
  });

  test('wpa_cli disconnect gives disconnected; its record: the link, reason 3 (leaving), by the station', async () => {
    const mark = second.mark();
    const logged = log.mark();
    assert.equal(wpa('disconnect'), 'OK');
    await second.next(DISCONNECTED, mark);
    assert.equal(wpaState(), 'DISCONNECTED');
    const msm = await log.next('MSM disconnected', logged, is(MSM_SOURCE, 10, staGuid));
    assert.deepEqual({ ...msm.payload }, { ssid: Buffer.from(env.WIFI_VM_SSID), bssid: apAddress, reason: IEEE | 3 });
    const acm = await log.next('ACM disconnected', logged, is(ACM_SOURCE, 21, staGuid));
    assert.equal(acm.payload.reason, IEEE | 3);
  });

  test('a deauthentication by the access point gives disconnected, the reconnection connection_complete', async () => {
    let mark = second.mark();
    assert.equal(wpa('reconnect'), 'OK');
    await second.next(CONNECTED, mark);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');

    mark = second.mark();
    const logged = log.mark();
    assert.match(hostapd('deauthenticate', staAddress), /OK/);
    const lost = await second.next(DISCONNECTED, mark);
    // hostapd's deauthentication says 2, "previous authentication no
    // longer valid"; the access point sent it.
    const record = await log.next('ACM disconnected', logged, is(ACM_SOURCE, 21, staGuid));
    assert.deepEqual({ ...record.payload }, { ssid: Buffer.from(env.WIFI_VM_SSID), reason: IEEE | BY_PEER | 2, bssType: 1 });
    const [{ records }] = watched;
    await until('the watcher\'s record', () => records.some((r) => r.kind === 'disconnected' && r.reason?.byPeer));
    const deauth = records.find((r) => r.kind === 'disconnected' && r.reason?.byPeer);
    assert.deepEqual({ ...deauth.reason, text: typeof deauth.reason.text }, { code: 2, text: 'string', space: 'ieee80211', byPeer: true });
    assert.equal(deauth.bssid, apAddress);
    assert.equal(deauth.ssid, env.WIFI_VM_SSID);
    // wpa_supplicant comes back by itself.
    await second.next(CONNECTED, lost);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
  });

  // rfkill's soft block of the station's phy: cfg80211 takes its interface
  // down, which ends the link; wpa_supplicant brings it back up once
  // unblocked and reconnects.
  test('a soft block of the station\'s phy, then the unblock: radio off before the disconnection it causes, then on', async () => {
    const phyDir = `/sys/class/net/${env.WIFI_VM_STA}/phy80211`;
    const device = fs.readdirSync(phyDir).find((name) => /^rfkill\d+$/.test(name));
    assert.ok(device, `no rfkill device in ${phyDir}`);
    const idx = device.slice('rfkill'.length);
    // A watcher that drops duplicates: off and on are no repeat of each other.
    const records = [];
    const deduplicated = watch().on('change', (record) => records.push(record));
    deduplicated.on('error', (error) => records.push({ kind: 'error', error: error.message }));
    const logged = log.mark();
    const [{ records: kept }] = watched;
    const keptMark = kept.length;
    // What the block and the unblock bring about (the scans of the reconnection aside).
    const ofStation = (list) => list.filter((r) => r.error || (['radio', 'disconnected', 'connected'].includes(r.kind) &&
      r.interface.id === staGuid)).map((r) => (r.kind === 'radio' ? `radio ${r.radio.software}/${r.radio.hardware}` : r.kind));
    try {
      await delay(200);
      execFileSync('rfkill', ['block', idx], { timeout: 10000 });
      await until('radio off and the disconnection', () => ['radio off/on', 'disconnected'].every((k) => ofStation(records).includes(k)));
      const [blocked] = await interfaces();
      assert.deepEqual({ ...blocked.radio }, { software: 'off', hardware: 'on' });
      execFileSync('rfkill', ['unblock', idx], { timeout: 10000 });
      await until('radio on and the reconnection', () => ofStation(records).includes('connected'));
      await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
      const [unblocked] = await interfaces();
      assert.deepEqual({ ...unblocked.radio }, RADIO_ON);
      const expected = ['radio off/on', 'disconnected', 'radio on/on', 'connected'];
      assert.deepEqual({ watcher: ofStation(records), kept: ofStation(kept.slice(keptMark)).slice(0, 4) },
        { watcher: expected, kept: expected });
      // The first module's session: MSM radio_state_change (2 off, 1 on) before the disconnection's MSM and ACM.
      const session = log.since(logged).filter((r) => r.guid === staGuid && (r.code === 7 ? r.source === MSM_SOURCE
        : [[MSM_SOURCE, 10], [ACM_SOURCE, 21]].some(([s, c]) => r.source === s && r.code === c)))
        .map((r) => (r.code === 7 ? `radio ${r.payload.software}/${r.payload.hardware}` : `${r.source === MSM_SOURCE ? 'msm' : 'acm'} ${r.code}`));
      assert.deepEqual(session, ['radio 2/1', 'msm 10', 'acm 21', 'radio 1/1']);
    } finally {
      deduplicated.close();
      execFileSync('rfkill', ['unblock', idx], { timeout: 10000 });
    }
  });

  // Where this process may not open /dev/rfkill (its mode), or the kernel has
  // none, the watcher says so once and everything else works; interfaces()
  // reads the switches from sysfs, and gives null where sysfs has none.
  test('where /dev/rfkill cannot be opened: one warning WLAN_WATCH_RADIO_UNAVAILABLE per process, the records still come', async () => {
    const script = `
      const { watch, interfaces } = require(process.argv[1]);
      const warnings = [];
      const watchers = [0, 1].map(() => watch().on('warning', (w) => warnings.push({ code: w.code, errno: w.errno,
        syscall: w.syscall, path: w.path, says: w.message.includes('/dev/rfkill') })));
      watch().on('error', (e) => console.log(JSON.stringify({ error: e.message })));
      const report = (scanned) => { console.log(JSON.stringify({ warnings, radio, scanned })); process.exit(0); };
      let radio = null;
      // A bound for the scan, should it never come.
      setTimeout(() => report(false), 20000).unref();
      (async () => {
        radio = (await interfaces()).map((entry) => entry.radio && { ...entry.radio });
        watchers[0].once('scan-complete', () => {
          // A bound for a second warning, not a measurement.
          setTimeout(() => report(true), 500);
        });
        console.log('open');
      })();`;
    const nobody = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'];
    const run = (setup, prefix) => new Promise((resolve, reject) => {
      const shell = `${setup} && exec "$@"`;
      const child = spawn('unshare', ['--mount', 'sh', '-c', shell, 'sh', ...prefix, process.execPath, '-e', script, watchPath],
        { stdio: ['ignore', 'pipe', 'inherit'] });
      let out = '';
      child.stdout.on('data', (data) => {
        out += data;
        // Busy (the station scanning by itself) is no failure: the child's bound says so.
        if (/^open$/m.test(data)) spawnSync('iw', ['dev', env.WIFI_VM_STA, 'scan', 'trigger'], { timeout: 10000 });
      });
      child.on('error', reject);
      child.on('exit', (code, signal) => resolve({ code, signal, ...JSON.parse(out.replace(/^open$/m, '').trim() || '{}') }));
    });
    const [denied, missing] = await Promise.all([
      // EACCES: a file this user may not read in /dev/rfkill's place, and no rfkill in sysfs either.
      run('touch /tmp/no-rfkill && chmod 000 /tmp/no-rfkill && mount --bind /tmp/no-rfkill /dev/rfkill && ' +
        'mount -t tmpfs none /sys/class/rfkill', nobody),
      // ENOENT: a /dev without it; sysfs as it is.
      run('mount -t tmpfs none /dev', []),
    ]);
    const warned = (errno) => [{ code: 'WLAN_WATCH_RADIO_UNAVAILABLE', errno, syscall: 'open', path: '/dev/rfkill', says: true }];
    assert.deepEqual({ denied, missing }, {
      denied: { code: 0, signal: null, warnings: warned(13), radio: [null], scanned: true },
      missing: { code: 0, signal: null, warnings: warned(2), radio: [RADIO_ON], scanned: true },
    });
  });

  test('a station interface added and removed: one arrival, one removal, under its own id', async () => {
    const phy = fs.readFileSync(`/sys/class/net/${env.WIFI_VM_STA}/phy80211/name`, 'utf8').trim();
    const guid = probe.interfaceGuid('wlan9');
    const mark = log.mark();
    execFileSync('iw', ['phy', phy, 'interface', 'add', 'wlan9', 'type', 'managed'], { timeout: 10000 });
    await log.next('the arrival', mark, is(ACM_SOURCE, 13, guid));
    execFileSync('iw', ['dev', 'wlan9', 'del'], { timeout: 10000 });
    await log.next('the removal', mark, is(ACM_SOURCE, 14, guid));
    const ofIt = log.since(mark).filter((record) => record.guid === guid).map(({ source, code }) => [source, code]);
    assert.deepEqual(ofIt, [[ACM_SOURCE, 13], [ACM_SOURCE, 14]]);
  });

  // Each connection brings authentication, association, station and frame
  // events on nl80211's groups besides the one the listener gets; the
  // socket's filter leaves those in the kernel. What it lets through is two
  // messages a record: a disconnection's DISCONNECT; a connection's
  // authentication (which tells a roam), CONNECT, and its link going up.
  test('under churn the reader wakes about twice per record it delivers', async (t) => {
    const CYCLES = 10;
    const mark = second.mark();
    const before = readerWakeUps();
    for (let i = 0; i < CYCLES; i++) {
      const cycle = second.mark();
      assert.equal(wpa('disable_network', '0'), 'OK');
      await second.next(DISCONNECTED, cycle, sessions);
      await until('the station to settle', () => ['INACTIVE', 'DISCONNECTED'].includes(wpaState()));
      assert.equal(wpa('enable_network', '0'), 'OK');
      await second.next(CONNECTED, cycle, sessions);
      await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
    }
    const wakeUps = readerWakeUps() - before;
    const records = second.since(mark).length / sessions;
    t.diagnostic(`${CYCLES} cycles: ${records} records, ${wakeUps} reader wake-ups (${(wakeUps / records).toFixed(2)} per record)`);
    assert.deepEqual(second.errors(mark), []);
    assert.ok(records >= 2 * CYCLES, `${records} records`);
    // 1.9 to 2.3 measured (a link's other news while it is up, now and then);
    // without the filters, above 5.
    assert.ok(wakeUps <= 3 * records, `${wakeUps} wake-ups for ${records} records`);
  });

  // What follows is what a user meets on a real machine: interfaces that
  // change name or namespace, a passphrase that is wrong, a second access
  // point of the same network, an access point's own scan, a sandbox.

  const ip = (...args) => execFileSync('ip', args, { encoding: 'utf8', timeout: 10000 });
  const iw = (...args) => execFileSync('iw', args, { encoding: 'utf8', timeout: 30000 });
  const staPhy = () => fs.readFileSync(`/sys/class/net/${env.WIFI_VM_STA}/phy80211/name`, 'utf8').trim();
  const address = (name) => fs.readFileSync(`/sys/class/net/${name}/address`, 'utf8').trim();
  const exists = (name) => fs.existsSync(`/sys/class/net/${name}`);
  const wpaLog = () => fs.readFileSync(path.join(env.WIFI_VM_EXCHANGE, 'wpa_supplicant.log'), 'utf8');
  const isStationScan = (record) => record.kind === 'scan-complete' && record.interface?.id === staGuid;

  // A scan that the kernel refuses while another one runs on the radio
  // (wpa_supplicant's own, after a disconnection) is tried again.
  async function whenNotBusy(start) {
    await until('the radio to take a scan', () => {
      try {
        start();
        return true;
      } catch (err) {
        if (/\(-16\)/.test(err.stderr)) return false;
        throw err;
      }
    });
  }

  // A watcher of its own for one test, every record kept.
  function collect(options = {}) {
    const records = [];
    const watcher = watch({ ignoreDuplicates: false, ...options });
    watcher.on('change', (record) => records.push(record));
    watcher.on('error', (error) => records.push({ error: error.message }));
    return { watcher, records };
  }

  // Once a scan of the station, triggered now, has reached the probe's
  // session and each of `lists`, whatever the kernel said before it has
  // too: the backend reports in order.
  async function drain(...lists) {
    const logged = log.mark();
    const from = lists.map((records) => records.length);
    await whenNotBusy(scan);
    await log.next('the station\'s scan', logged, is(ACM_SOURCE, 7, staGuid));
    await until('the station\'s scan record', () => lists.every((records, i) =>
      records.slice(from[i]).some(isStationScan)));
  }

  const summary = (records) => records.map((r) => (r.error ? `error ${r.error}` : `${r.kind} ${r.interface.name} ${r.interface.id}`));

  test('a renamed interface: its records carry the new name under the id interfaces() gives, also once another takes the old name', async () => {
      iw('phy', staPhy(), 'interface', 'add', 'wlan9', 'type', 'managed');
      const watchers = [];
      try {
        ip('link', 'set', 'wlan9', 'name', 'wifi9');
        const renamed = (await interfaces()).find((entry) => entry.name === 'wifi9');
        assert.ok(renamed, 'interfaces() lists wifi9');
        const all = collect();
        const byName = collect({ interface: 'wifi9' });
        watchers.push(all.watcher, byName.watcher);
        ip('link', 'set', 'wifi9', 'up');
        iw('dev', 'wifi9', 'scan', 'trigger', 'freq', '2412');
        await until('the renamed interface\'s scan', () => all.records.some((r) => r.kind === 'scan-complete' && !isStationScan(r)));
        await drain(all.records);
        const scanned = all.records.filter((r) => r.kind === 'scan-complete' && !isStationScan(r));

        // Another adapter takes the old name; the renamed one then goes.
        const mark = all.records.length;
        iw('phy', staPhy(), 'interface', 'add', 'wlan9', 'type', 'managed');
        iw('dev', 'wifi9', 'del');
        await until('the removal', () => all.records.slice(mark).some((r) => r.kind === 'interface-removed'));
        await drain(all.records);
        const newcomer = (await interfaces()).find((entry) => entry.name === 'wlan9');
        assert.deepEqual({
          scan: summary(scanned),
          byName: summary(byName.records),
          afterwards: summary(all.records.slice(mark).filter((r) => r.kind?.startsWith('interface-'))),
        }, {
          scan: [`scan-complete wifi9 ${renamed.id}`],
          // Filtered on the new name: its scan, and its removal.
          byName: [`scan-complete wifi9 ${renamed.id}`, `interface-removed wifi9 ${renamed.id}`],
          afterwards: [`interface-added wlan9 ${newcomer.id}`, `interface-removed wifi9 ${renamed.id}`],
        });
      } finally {
        for (const watcher of watchers) watcher.close();
        for (const name of ['wifi9', 'wlan9']) if (exists(name)) iw('dev', name, 'del');
      }
    });

  test('a wrong passphrase: one connect-failed with the handshake\'s IEEE reason, never connected or disconnected, in both modules', async () => {
      // From a station on no network: connected, wpa_supplicant would stay.
      assert.equal(wpa('disable_network', env.WIFI_VM_NETWORK), 'OK');
      await until('the station to settle', () => ['INACTIVE', 'DISCONNECTED'].includes(wpaState()));
      await drain();
      const recorder = new Recorder();
      install(recorder);
      const { watcher, records } = collect();
      const logged = log.mark();
      const id = env.WIFI_VM_WRONG_KEY_NETWORK;
      try {
        const from = wpaLog().length;
        assert.equal(wpa('enable_network', id), 'OK');
        // wpa_supplicant gives up after one failed handshake for a while.
        await until('wpa_supplicant\'s WRONG_KEY', () => wpaLog().slice(from).includes('reason=WRONG_KEY'));
        assert.equal(wpa('disable_network', id), 'OK');
        await drain(records);
      } finally {
        watcher.close();
        wpa('disable_network', id);
      }
      const links = records.filter((r) => ['connected', 'connect-failed', 'disconnected'].includes(r.kind));
      // The first module's view: what the probe's session got, and the
      // listener's calls. A failure is a connection_complete whose reason
      // is not 0 (the handshake's reason 15, by the access point).
      const acm = log.since(logged).filter((r) => r.source === ACM_SOURCE && r.guid === staGuid && [10, 21].includes(r.code));
      assert.deepEqual({
        watcher: links.map((r) => ({ kind: r.kind, name: r.interface.name, ssid: r.ssid,
          reason: r.reason && { code: r.reason.code, space: r.reason.space, byPeer: r.reason.byPeer } })),
        acm: acm.map((r) => ({ code: r.code, reason: r.payload.reason })),
        listenerDisconnected: recorder.count(DISCONNECTED),
      }, {
        watcher: [{ kind: 'connect-failed', name: env.WIFI_VM_STA, ssid: env.WIFI_VM_SSID,
          reason: { code: 15, space: 'ieee80211', byPeer: true } }],
        acm: [{ code: 10, reason: IEEE | BY_PEER | 15 }],
        listenerDisconnected: 0,
      });
    });

  // Connected to the first access point, with the second one up.
  async function onFirstAccessPoint() {
    assert.equal(wpa('enable_network', '0'), 'OK');
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
    assert.match(wpa('status'), new RegExp(`^bssid=${apAddress}$`, 'm'));
    radios('second-ap', 'start');
    // wpa_supplicant takes the results of any scan into its list.
    await whenNotBusy(() => execFileSync('iw', ['dev', env.WIFI_VM_STA, 'scan', 'freq', '2412'],
      { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8', timeout: 30000 }));
    const second = address(env.WIFI_VM_AP2);
    await until('the second access point in wpa_supplicant\'s list', () => wpa('bss', second).includes(`bssid=${second}`));
    return second;
  }

  async function roamTo(bssid) {
    assert.equal(wpa('roam', bssid), 'OK');
    await until(`the roam to ${bssid}`, () => wpaState() === 'COMPLETED' &&
      new RegExp(`^bssid=${bssid}$`, 'm').test(wpa('status')));
  }

  test('wpa_cli roam to the other access point: one roamed with the new BSSID and no disconnection, in both modules', async () => {
      const second = await onFirstAccessPoint();
      const recorder = new Recorder();
      install(recorder);
      const { watcher, records } = collect();
      const logged = log.mark();
      try {
        const from = wpaLog().length;
        await roamTo(second);
        assert.doesNotMatch(wpaLog().slice(from), /CTRL-EVENT-DISCONNECTED/, 'wpa_supplicant saw no disconnection');
        await drain(records);
      } finally {
        watcher.close();
      }
      const links = records.filter((r) => ['connected', 'connect-failed', 'disconnected', 'roamed'].includes(r.kind));
      assert.deepEqual({
        watcher: links.map((r) => `${r.kind} ${r.ssid} ${r.bssid}`),
        acmDisconnected: log.since(logged).filter(is(ACM_SOURCE, 21, staGuid)).length,
        listenerDisconnected: recorder.count(DISCONNECTED),
      }, { watcher: [`roamed ${env.WIFI_VM_SSID} ${second}`], acmDisconnected: 0, listenerDisconnected: 0 });
    });

  // What a roam must not be mistaken for: the station loses its access
  // point and associates afresh with the other one.
  test('the access point the station is on going away: disconnected by it, then connected to the other one, no roamed', async () => {
    try {
      // Where the roam before left it, unless that went wrong.
      const second = address(env.WIFI_VM_AP2);
      if (wpaState() !== 'COMPLETED' || !new RegExp(`^bssid=${second}$`, 'm').test(wpa('status'))) {
        assert.equal(wpa('disable_network', '0'), 'OK');
        await until('the station to settle', () => ['INACTIVE', 'DISCONNECTED'].includes(wpaState()));
        if (fs.existsSync('/run/hostapd-2.pid')) radios('second-ap', 'stop');
        await roamTo(await onFirstAccessPoint());
      }
      const { watcher, records } = collect();
      try {
        radios('second-ap', 'stop');
        await until('the reconnection', () => records.some((r) => r.kind === 'connected'));
        await drain(records);
      } finally {
        watcher.close();
      }
      const links = records.filter((r) => ['connected', 'connect-failed', 'disconnected', 'roamed'].includes(r.kind));
      assert.deepEqual(links.map((r) => `${r.kind} ${r.bssid}`),
        [`disconnected ${address(env.WIFI_VM_AP2)}`, `connected ${apAddress}`]);
      assert.equal(links[0].reason.byPeer, true);
    } finally {
      if (fs.existsSync('/run/hostapd-2.pid')) radios('second-ap', 'stop');
      assert.equal(wpa('disable_network', '0'), 'OK');
      await until('the station to settle', () => ['INACTIVE', 'DISCONNECTED'].includes(wpaState()));
    }
  });

  test('a phy moved to another network namespace: one removal; moved back, one arrival', async () => {
      const namespace = 'wlan-watch-elsewhere';
      const { watcher, records } = collect();
      execFileSync(env.WIFI_VM_HWSIM, ['new', 'movable'], { timeout: 10000 });
      try {
        const devices = '/sys/class/ieee80211/movable/device/net';
        await until('the radio\'s interface', () => fs.existsSync(devices) && fs.readdirSync(devices).length === 1);
        const [name] = fs.readdirSync(devices);
        await until('its arrival', () => records.some((r) => r.kind === 'interface-added' && r.interface.name === name));
        const { id } = records.find((r) => r.kind === 'interface-added' && r.interface.name === name).interface;
        ip('netns', 'add', namespace);

        let mark = records.length;
        iw('phy', 'movable', 'set', 'netns', 'name', namespace);
        await until('its removal', () => records.slice(mark).some((r) => r.interface?.id === id));
        await drain(records);
        const away = summary(records.slice(mark).filter((r) => r.interface?.id === id));
        const listed = (await interfaces()).filter((entry) => entry.id === id).map((entry) => entry.name);

        mark = records.length;
        ip('netns', 'exec', namespace, 'iw', 'phy', 'movable', 'set', 'netns', '1');
        await until('its return', () => records.slice(mark).some((r) => r.interface?.id === id));
        await drain(records);
        assert.deepEqual({ away, listed, back: summary(records.slice(mark).filter((r) => r.interface?.id === id)) },
          { away: [`interface-removed ${name} ${id}`], listed: [], back: [`interface-added ${name} ${id}`] });
      } finally {
        watcher.close();
        // Wherever the radio is now: the driver removes it from any namespace.
        spawnSync(env.WIFI_VM_HWSIM, ['del', 'movable'], { stdio: 'inherit', timeout: 10000 });
        spawnSync('ip', ['netns', 'del', namespace], { stdio: 'inherit' });
      }
    });

  test('a scan on the access point\'s interface is reported by neither module', async () => {
      const { watcher, records } = collect();
      const logged = log.mark();
      try {
        // Waits for the scan's results.
        iw('dev', env.WIFI_VM_AP, 'scan', 'freq', '2412', 'ap-force');
        await drain(records);
      } finally {
        watcher.close();
      }
      // The first module's session hears what the probe's does.
      assert.deepEqual({
        watcher: summary(records.filter((r) => !isStationScan(r))),
        acm: log.since(logged).filter((r) => r.source === ACM_SOURCE && r.guid !== staGuid).map((r) => [r.code, r.guid]),
      }, { watcher: [], acm: [] });
    });

  // A child process that uses the watcher (`watch`, then interfaces()),
  // interfaces() alone, the first module, or some of them: the process
  // warnings it got, the errors, and how many adapters interfaces() listed.
  const childScript = `
    const [root, watchPath, uses] = process.argv.slice(1);
    const warnings = [];
    const errors = [];
    process.on('warning', (w) => warnings.push(w.code));
    (async () => {
      let listed = null;
      const { watch, interfaces } = require(watchPath);
      if (uses.includes('watch')) watch().on('error', (e) => errors.push(e.code)).unref();
      if (uses.includes('watch') || uses.includes('interfaces')) listed = (await interfaces()).length;
      if (uses.includes('module')) require(root).addEventListener(null, (e) => e && errors.push(e.message));
      // A bound for a warning that may come later, not a measurement.
      setTimeout(() => { console.log(JSON.stringify({ warnings, errors, listed })); process.exit(0); }, 3000);
    })();`;
  const runChild = (prefix, uses) => new Promise((resolve, reject) => {
    // Warnings are counted, not printed.
    const [command, ...args] = [...prefix, process.execPath, '--no-warnings', '-e', childScript, root, watchPath, uses];
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (data) => { out += data; });
    child.on('error', reject);
    child.on('exit', (code, signal) => resolve({ code, signal, ...JSON.parse(out.trim() || '{}') }));
  });

  // A process that is sandboxed in a network namespace of its own sees
  // nl80211, but no wiphy. With `unshare --net` alone sysfs is still the
  // host's (its class/ieee80211 lists the phys); a container mounts its
  // own, where only class/rfkill still shows the wiphys' switches.
  test('in a network namespace without a wiphy, one warning WLAN_WATCH_NO_ADAPTERS_IN_NAMESPACE per process; none beside the radios', async () => {
      const ownSysfs = ['unshare', '--net', '--mount', 'sh', '-c', 'mount -t sysfs sysfs /sys && exec "$@"', 'sh'];
      // A namespace that holds a radio with no interface: the wiphy list
      // answers there, the interface list does not.
      const lone = 'wlan-watch-lone';
      const withRadio = ['ip', 'netns', 'exec', lone];
      const warned = { warnings: ['WLAN_WATCH_NO_ADAPTERS_IN_NAMESPACE'], errors: [] };
      const cases = [
        [['unshare', '--net'], 'watch', { ...warned, listed: 0 }],
        [['unshare', '--net'], 'module', { ...warned, listed: null }],
        [['unshare', '--net'], 'watch module', { ...warned, listed: 0 }],
        [['unshare', '--net'], 'interfaces', { ...warned, listed: 0 }],
        [ownSysfs, 'watch module', { ...warned, listed: 0 }],
        [withRadio, 'watch module', { warnings: [], errors: [], listed: 0 }],
        [[], 'watch module', { warnings: [], errors: [], listed: 1 }],
      ];
      const label = ([prefix, uses]) => `${prefix === ownSysfs ? 'its own sysfs' : prefix.join(' ') || 'here'}: ${uses}`;
      ip('netns', 'add', lone);
      try {
        execFileSync(env.WIFI_VM_HWSIM, ['new', lone, '--no-interface'], { timeout: 10000 });
        iw('phy', lone, 'set', 'netns', 'name', lone);
        const results = await Promise.all(cases.map(([prefix, uses]) => runChild(prefix, uses)));
        assert.deepEqual(Object.fromEntries(cases.map((c, i) => [label(c), results[i]])),
          Object.fromEntries(cases.map((c) => [label(c), { code: 0, signal: null, ...c[2] }])));
      } finally {
        spawnSync(env.WIFI_VM_HWSIM, ['del', lone], { stdio: 'inherit', timeout: 10000 });
        spawnSync('ip', ['netns', 'del', lone], { stdio: 'inherit' });
      }
    });

  // Above the descriptor limit here: a descriptor per registration would
  // run out long before.
  const MANY = 5000;
  const many = new Recorder();

  // Network 0 enabled and disabled again, once each session has reported
  // the connection and the disconnection to `recorder`.
  async function connectAndDisconnect(recorder) {
    const mark = recorder.mark();
    assert.equal(wpa('enable_network', '0'), 'OK');
    await recorder.next(CONNECTED, mark, sessions);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
    assert.equal(wpa('disable_network', '0'), 'OK');
    await recorder.next(DISCONNECTED, mark, sessions);
    await until('the station to settle', () => ['INACTIVE', 'DISCONNECTED'].includes(wpaState()));
  }

  test(`${MANY} more listeners leave the descriptors as they were, and one event reaches every registration`, async () => {
    assert.ok(openFilesLimit() < MANY, `the descriptor limit is ${openFilesLimit()}`);
    const before = descriptors();
    for (let i = 0; i < MANY; i++) install(many);
    const after = descriptors();
    assert.ok(after - before <= 2, `descriptors before: ${before}, after: ${after}`);
    assert.equal(genericNetlinkSockets().length, 1);
    fs.closeSync(fs.openSync('/proc/self/status', 'r'));

    // A connection, counted once the disconnection that follows it has
    // reached every session too: the reader reports one event after the
    // other, so by then every call for the connection has been made. (The
    // station may still scan on its own after the wrong passphrase.)
    await connectAndDisconnect(many);
    assert.deepEqual(many.errors(), []);
    assert.equal(many.count(CONNECTED), sessions, 'each session once');
  });

  test('an event sent by another process, not by the kernel, is not reported', async () => {
    const [socket] = genericNetlinkSockets();
    const mark = current.mark();
    probe.sendFromPeer(socket.port, probe.familyId(), probe.constants.NL80211_CMD_CONNECT);
    // Queued behind it, so read after it.
    scan();
    await current.next(SCAN, mark, sessions);
    assert.deepEqual(new Set(current.since(mark)), new Set([SCAN]));
  });

  test('an overrun of the socket drops events, not the reader', async () => {
    const [socket] = genericNetlinkSockets();
    const size = probe.receiveBuffer(socket.fd);
    probe.receiveBuffer(socket.fd, 0);  // the kernel's floor: a few messages
    try {
      await whileStopped(`for i in 1 2 3 4 5 6; do iw dev ${env.WIFI_VM_STA} scan freq 2412 >/dev/null || exit 1; done`);
      const [after] = genericNetlinkSockets();
      assert.ok(after.drops > socket.drops, `dropped before: ${socket.drops}, after: ${after.drops}`);
    } finally {
      probe.receiveBuffer(socket.fd, size / 2);  // the kernel doubles what it is given
    }

    // Counted in connections: scans of the stopped time may still be queued.
    const later = new Recorder();
    install(later);
    await connectAndDisconnect(later);
    assert.deepEqual(later.errors(), []);
    assert.equal(later.count(CONNECTED), sessions, 'each session once');
  });

  test('the radios going away and coming back: no error, no namespace warning, and the registrations report the new radios', async () => {
    const old = current;
    const mark = old.mark();
    radios('down');
    // nl80211 is still there, with no wiphy anywhere: a machine without
    // Wi-Fi, not a namespace without it.
    const meanwhileChild = await runChild([], 'watch module');
    // A registration made while there is no radio at all.
    const meanwhile = new Recorder();
    install(meanwhile);
    radios('up');
    scan();
    await meanwhile.next(SCAN, 0, sessions);
    assert.deepEqual([...old.errors(mark), ...meanwhile.errors()], []);
    assert.deepEqual(meanwhileChild, { code: 0, signal: null, warnings: [], errors: [], listed: 0 });
    assert.equal(genericNetlinkSockets().length, 1);
  });

  // With cfg80211 the kernel removes nl80211's groups, and the socket's
  // place in them; the sessions carry on by themselves, each once.
  test('the Wi-Fi stack unloaded and loaded again: every session goes on, no listener installed, each event once', async () => {
    const recorder = current;
    const before = recorder.mark();
    const logged = log.mark();
    radios('down', 'stack');
    radios('up');
    const mark = recorder.mark();
    // A connection, a scan while connected, then a disconnection: the
    // reader reports one event to every session before the next, so once
    // the disconnection has reached them all, what came before is complete.
    assert.equal(wpa('enable_network', '0'), 'OK');
    const connected = await recorder.next(CONNECTED, mark, sessions);
    await until('the 4-way handshake', () => wpaState() === 'COMPLETED');
    const scanned = recorder.mark();
    scan();
    await recorder.next(SCAN, scanned, sessions);
    assert.equal(wpa('disable_network', '0'), 'OK');
    const lost = await recorder.next(DISCONNECTED, scanned, sessions);
    assert.deepEqual(recorder.errors(before), []);
    assert.equal(recorder.count(CONNECTED, mark), sessions, 'each session once');
    const between = recorder.calls.slice(connected, lost);
    assert.equal(between.filter((call) => call === SCAN).length, sessions, 'each session once');
    assert.equal(genericNetlinkSockets().length, 1);
    // The station's interface went and came back under the same id, each
    // announced once.
    const station = log.since(logged).filter((record) => record.guid === staGuid && record.source === ACM_SOURCE &&
      [13, 14].includes(record.code)).map((record) => record.code);
    assert.deepEqual(station, [14, 13]);
    // And the one session that takes every record got the connection once.
    assert.equal(log.since(logged).filter(is(ACM_SOURCE, 10, staGuid)).length, 1);
  });

  test('each watcher, two here and one in a worker, got every record exactly once, in order', async () => {
    // A last scan, so that everything before it has been delivered.
    const mark = log.mark();
    scan();
    await log.next('the last scan', mark, is(ACM_SOURCE, 7));
    const expected = log.pull().slice(marks.log).map(kindOf).filter(Boolean);
    const lists = () => [...watched.map((w) => w.records), inWorker.records].map((records, i) =>
      records.slice(marks.watchers[i]));
    await until('every watcher to catch up', () => lists().every((records) => records.length >= expected.length));
    for (const [i, records] of lists().entries()) {
      assert.deepEqual(records.slice(0, expected.length).map((record) => record.kind), expected, `watcher ${i}`);
    }
    assert.ok(expected.includes('interface-removed') && expected.includes('connected'), JSON.stringify(expected));
  });

  test('close() lets the process exit', () => {
    const script = `
      const watcher = require(${JSON.stringify(watchPath)}).watch();
      watcher.once('scan-complete', () => { watcher.close(); console.log('closed'); });
      console.log('open');`;
    const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
      if (out.includes('open') && !out.includes('closed')) scan();
    });
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`still running; printed ${out}`)); }, WAIT_MS);
      // 'close', not 'exit': the child's last output may still be in the pipe when it has exited.
      child.on('close', (code, signal) => {
        clearTimeout(timer);
        try {
          assert.deepEqual({ code, signal, out: out.trim().split('\n') }, { code: 0, signal: null, out: ['open', 'closed'] });
          resolve();
        } catch (err) {
          reject(err);
        }
      });
    });
  });

  test('with the controller loaded, new listeners use the simulated service; the system\'s registrations go on', async () => {
    const sim = require(path.join(root, 'sim'));
    const third = new Recorder();
    addEventListener(null, third.listener);
    assert.equal(sim.notify(8, 21), 1);
    await third.next(DISCONNECTED, 0);
    assert.deepEqual(sim.stats(), { openHandles: 1, registrations: 1, callbacks: 1 });

    const mark = third.mark();
    assert.equal(wpa('scan'), 'OK');
    await third.next(SCAN, mark, 2);
  });
});
