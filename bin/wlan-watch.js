#!/usr/bin/env node
'use strict';
// Prints one line per Wi-Fi notification until interrupted.

const usage = `Usage: wlan-watch [--json] [--count N] [--simulate [--cycles N]] [--help]

Prints one line for each Wi-Fi notification: the time, then the event code
or "error: <message>".

  --json        one JSON object per line instead
  --count N     stop after N lines
  --simulate    drive the simulated Wi-Fi service through scan, connect and
                disconnect (where the system's service is our stand-in)
  --cycles N    with --simulate: stop after N cycles (default: run on)
  --help        this text

Options that take a value also take it as --name=value (--count=3).
Without --count or --cycles it runs until interrupted (Ctrl-C).

Exit status:
  0  stopped after --count lines or --cycles cycles, or its output was closed
  1  nothing to watch: the Wi-Fi session could not be opened (on Linux, no
     nl80211 Wi-Fi stack; elsewhere, the Wi-Fi service is not running) or
     registered for notifications, or the native module (with --simulate,
     the simulated service) could not be loaded; a line on stderr says which
  2  bad options`;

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
  const valued = { '--count': 'count', '--cycles': 'cycles' };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    // --name=value, or --name followed by its value.
    const eq = arg.startsWith('--') ? arg.indexOf('=') : -1;
    const name = eq === -1 ? arg : arg.slice(0, eq);
    if (Object.hasOwn(flags, name)) {
      if (eq !== -1) throw new Error(`${name} takes no value`);
      options[flags[name]] = true;
    } else if (Object.hasOwn(valued, name)) {
      options[valued[name]] = whole(name, eq === -1 ? argv[++i] : arg.slice(eq + 1));
    } else {
      throw new Error(`unknown option ${arg}`);
    }
  }
  if (options.cycles !== Infinity && !options.simulate) throw new Error('--cycles goes with --simulate');
  return options;
}

function format(options, error, event) {
  const time = new Date().toISOString();
  if (options.json) {
    return JSON.stringify(error ? { time, error: error.message } : { time, type: event.type, code: event.code });
  }
  return error ? `${time} error: ${error.message}` : `${time} ${event.code}`;
}

// The session error in the user's terms. Under --simulate the session is the
// simulated service's, so neither the system's stack nor the hint applies.
function explain(error, simulate) {
  if (error.message === 'wlan open handle error') {
    if (simulate) return 'no Wi-Fi session: the simulated Wi-Fi service refused to open one';
    if (process.platform === 'linux') {
      return 'no Wi-Fi session: no nl80211 Wi-Fi stack was found on this machine (try --simulate)';
    }
    const service = process.platform === 'win32' ? 'the Wi-Fi service (WLAN AutoConfig)' : 'the Wi-Fi service';
    return `no Wi-Fi session: ${service} is not running`;
  }
  if (error.message === 'wlan rigister notification error') {
    return 'no Wi-Fi notifications: the Wi-Fi service refused the registration';
  }
  return error.message;
}

// A loader's error as one line under the command's own prefix: the loader
// already names its module ("wlan-watch: ...", "wlan-watch/sim: ...").
function loadFailure(context, err) {
  const message = err.message.replace(/^wlan-watch(\/\w+)?: /, '');
  return `wlan-watch: ${context}${message}`;
}

// An installed listener keeps the loop alive, so the watcher ends itself. It
// waits for its output first: writes to a full pipe (POSIX) or a terminal
// (Windows) complete later, and process.exit() would drop them.
function exitAfterOutput(status) {
  let pending = 2;
  const done = () => {
    if (--pending === 0) process.exit(status);
  };
  process.stdout.write('', done);
  process.stderr.write('', done);
}

function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`wlan-watch: ${err.message}\n\n${usage}`);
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

  let wlan;
  try {
    wlan = require('..');
  } catch (err) {
    console.error(loadFailure('', err));
    return 1;
  }
  const steps = options.cycles * 3;
  const expected = Math.min(options.count, steps);
  let seen = 0;
  let ending = false;
  wlan.addEventListener(null, (error, event) => {
    // Calls already queued when the watcher decided to end print nothing.
    if (ending) return;
    console.log(format(options, error, event));
    // A session that failed to open or register never reports anything.
    if (error) {
      console.error(`wlan-watch: ${explain(error, options.simulate)}`);
      ending = true;
      exitAfterOutput(1);
    } else if (++seen >= expected) {
      ending = true;
      exitAfterOutput(0);
    }
  });

  if (sim) {
    const codes = [7, 10, 21]; // scan complete, connection complete, disconnected
    let step = 0;
    const timer = setInterval(() => {
      sim.notify(8, codes[step % codes.length]);
      if (++step >= steps) clearInterval(timer);
    }, 400);
  }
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
