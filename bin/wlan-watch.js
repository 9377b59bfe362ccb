#!/usr/bin/env node
'use strict';
// Prints one line per Wi-Fi notification until interrupted.

const usage = `Usage: wlan-watch [--json] [--count N] [--simulate [--cycles N]]

Prints one line for each Wi-Fi notification: the time, then the event code
or "error: <message>".

  --json        one JSON object per line instead
  --count N     stop after N lines
  --simulate    drive the simulated Wi-Fi service through scan, connect and
                disconnect (where the system's service is our stand-in)
  --cycles N    with --simulate: stop after N cycles (default: run on)
  --help        this text`;

function parseArgs(argv) {
  const options = { json: false, simulate: false, cycles: Infinity, count: Infinity };
  const whole = (name, value) => {
    const n = Number(value);
    if (!Number.isSafeInteger(n) || n < 1) throw new Error(`${name} takes a whole number of at least 1`);
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--json') options.json = true;
    else if (arg === '--simulate') options.simulate = true;
    else if (arg === '--cycles') options.cycles = whole(arg, argv[++i]);
    else if (arg === '--count') options.count = whole(arg, argv[++i]);
    else if (arg === '--help' || arg === '-h') options.help = true;
    else throw new Error(`unknown option ${arg}`);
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
      console.error(`wlan-watch: --simulate: ${err.message}`);
      return 1;
    }
  }

  const wlan = require('..');
  const steps = options.cycles * 3;
  const expected = Math.min(options.count, steps);
  let seen = 0;
  wlan.addEventListener(null, (error, event) => {
    console.log(format(options, error, event));
    if (++seen >= expected) process.exit(0);
  });

  if (sim) {
    const steps = [7, 10, 21]; // scan complete, connection complete, disconnected
    let step = 0;
    const timer = setInterval(() => {
      sim.notify(8, steps[step % steps.length]);
      if (++step >= steps) clearInterval(timer);
    }, 400);
  }
  return undefined;
}

const status = main();
if (status !== undefined) process.exitCode = status;
