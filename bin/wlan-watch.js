#!/usr/bin/env node
'use strict';
// Prints the Wi-Fi adapters' state, then one line per Wi-Fi event, until
// interrupted or done.

const lines = require('./lines');

const usage = `Usage: wlan-watch [--json] [--count N] [--simulate [--cycles N]] [--record FILE] [--help]

Prints the state of each Wi-Fi adapter, then one line for each Wi-Fi event:
the time, the adapter, the kind of event (connected, connect-failed,
disconnected, roamed, scan-complete, scan-failed, interface-added,
interface-removed), the network's SSID and BSSID and the reason, where the
system gives them; or "error: <message>".

  --json        one JSON object per line instead: the state at start
                ("type": "interfaces"), each event ("type": "wlan") and
                errors ("type": "error")
  --count N     stop after N events
  --simulate    drive the simulated Wi-Fi service through scan, connect,
                roam and disconnect (where the system's service is our
                stand-in)
  --cycles N    with --simulate: stop after N cycles (default: run on)
  --record FILE also write every raw Native Wifi notification to FILE, one
                JSON line each ({ time, source, code, interface, payload },
                the payload's bytes in hex), and { time, service:
                "stopped" } where the session is lost: what
                require('wlan-watch/sim').replay(FILE) plays back. Windows,
                or --simulate; Linux has no Native Wifi notifications
  --help        this text

Options that take a value also take it as --name=value (--count=3).
Without --count or --cycles it runs until interrupted (Ctrl-C).

Exit status:
  0  stopped after --count events or --cycles cycles, or its output was
     closed
  1  nothing to watch: the Wi-Fi session could not be opened (on Linux, no
     nl80211 Wi-Fi stack; on Windows, the WLAN AutoConfig service is not
     running) or registered for notifications (the error line says which
     and what to do), or the native module (with --simulate, the
     simulated service) could not be loaded (a line on stderr)
  2  bad options (one line on stderr says which)`;

function parseArgs(argv) {
  const options = { json: false, simulate: false, cycles: Infinity, count: Infinity };
  const whole = (name, value) => {
    const n = Number(value);
    if (value === undefined || value === '' || !Number.isSafeInteger(n) || n < 1) {
      throw new Error(`${name} takes a whole number of at least 1`);
    }
    return n;
  };
  const flags = { '--json': 'json', '--simulate': 'simulate', '--help': 'help', '-h': 'help' };
  const valued = { '--count': 'count', '--cycles': 'cycles', '--record': 'record' };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    // --name=value, or --name followed by its value.
    const eq = arg.startsWith('--') ? arg.indexOf('=') : -1;
    const name = eq === -1 ? arg : arg.slice(0, eq);
    if (Object.hasOwn(flags, name)) {
      if (eq !== -1) throw new Error(`${name} takes no value`);
      options[flags[name]] = true;
    } else if (Object.hasOwn(valued, name)) {
      const value = eq === -1 ? argv[++i] : arg.slice(eq + 1);
      if (name === '--record') {
        if (value === undefined || value === '') throw new Error('--record takes a file name');
        options.record = value;
      } else {
        options[valued[name]] = whole(name, value);
      }
    } else {
      throw new Error(`unknown option ${arg}`);
    }
  }
  if (options.cycles !== Infinity && !options.simulate) throw new Error('--cycles goes with --simulate');
  if (options.record !== undefined && !options.simulate && process.platform !== 'win32') {
    throw new Error('--record takes Native Wifi notifications: on Windows, or with --simulate');
  }
  return options;
}

// A loader's error as one line under the command's own prefix: the loader
// already names its module ("wlan-watch: ...", "wlan-watch/sim: ...").
function loadFailure(context, err) {
  const message = err.message.replace(/^wlan-watch(\/\w+)?: /, '');
  return `wlan-watch: ${context}${message}`;
}

// One cycle of the simulated service: each step is one event.
const simulatedSteps = [
  (sim) => sim.scan(),
  (sim) => sim.connect({ ssid: 'wlan-watch', bssid: '02:00:00:00:01:00', profile: 'wlan-watch' }),
  (sim) => sim.roam({ bssid: '02:00:00:00:02:00' }),
  // IEEE 802.11 reason 3, sent by the access point ("station is leaving").
  (sim) => sim.disconnect({ reason: 0x7f010003 }),
];
const SIMULATED_STEP_MS = 400;

// --record: a JSON line per raw notification of the watcher's session,
// written at once, in order.
function recorder(file) {
  const fs = require('fs');
  const fd = fs.openSync(file, 'w');
  const write = (entry) => fs.writeSync(fd, `${JSON.stringify(entry)}\n`);
  const tap = require('../binding').loadWatcher();
  tap.tap(({ time, source, code, interface: id, payload }) =>
    write({ time, source, code, interface: id, payload: payload.toString('hex') }));
  return {
    lost: () => write({ time: Date.now(), service: 'stopped' }),
    close: () => {
      tap.untap();
      fs.closeSync(fd);
    },
  };
}

// Prints the state, then the events. Ends by itself, closing the watcher,
// after --count events or --cycles cycles, or at an error.
function run(options, { watch }, sim) {
  const print = (line) => process.stdout.write(`${line}\n`);
  const recording = options.record === undefined ? null : recorder(options.record);
  const steps = options.cycles * simulatedSteps.length;
  const expected = Math.min(options.count, steps);
  let seen = 0;
  let timer = null;

  const watcher = watch();
  const end = (status) => {
    process.exitCode = status;
    watcher.close();
    clearInterval(timer);
    // The raw notifications of the last event are queued before it, on a
    // queue of their own: written by the time the loop checks (setImmediate).
    if (recording && !recording.closing) {
      recording.closing = true;
      setImmediate(() => recording.close());
    }
  };
  // The state, read once the registration is in place; the watcher holds
  // the records until then, so none falls between the two.
  watcher.on('ready', (list) => {
    for (const line of lines.state(list, Date.now(), options.json)) print(line);
    if (sim) {
      let step = 0;
      timer = setInterval(() => {
        simulatedSteps[step % simulatedSteps.length](sim);
        if (++step >= steps) clearInterval(timer);
      }, SIMULATED_STEP_MS);
    }
  });
  watcher.on('change', (record) => {
    print(lines.record(record, options.json));
    if (++seen >= expected) end(0);
  });
  // Nothing to watch: the session could not be opened or registered, or the
  // adapters could not be listed. The watcher's message says what to do.
  watcher.on('error', (error) => {
    if (recording && error.code === 'WLAN_WATCH_SESSION_LOST') recording.lost();
    print(lines.error(error, Date.now(), options.json));
    end(1);
  });
  // What Windows withholds (location consent): said once, and it goes on.
  watcher.on('warning', (warning) => console.error(`wlan-watch: ${warning.message.replace(/^wlan-watch\/watch: /, '')}`));
}

function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`wlan-watch: ${err.message}\nwlan-watch --help for the options`);
    return 2;
  }
  if (options.help) {
    console.log(usage);
    return 0;
  }

  let sim;
  if (options.simulate) {
    try {
      sim = require('../sim');
    } catch (err) {
      console.error(loadFailure('--simulate: ', err));
      return 1;
    }
  }

  let watcherModule;
  try {
    watcherModule = require('../watch');
  } catch (err) {
    console.error(loadFailure('', err));
    return 1;
  }
  run(options, watcherModule, sim);
  return undefined;
}

// A reader that has seen enough and closed the pipe (`wlan-watch | head -1`)
// ends the watcher quietly.
process.stdout.on('error', (err) => {
  if (err.code !== 'EPIPE') throw err;
  process.exit(0);
});

const status = main();
if (status !== undefined) process.exitCode = status;
