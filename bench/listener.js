'use strict';
// The one listener every delivery path calls, with the check that each call
// brought the right arguments. Its cost per call is the same on every path
// of one form: error-first (A, B, C) or a watcher's record alone (W).

const CODES = [
  'wlan_notification_acm_scan_complete',
  'wlan_notification_acm_connection_complete',
  'wlan_notification_acm_disconnected',
];

// Calls cycle through codes 7, 10, 21 (in CODES' order), restarting on each
// feeding thread; returns the count of each code for `threads` threads of
// `perThread` calls.
function expectedCodes(threads, perThread) {
  return [
    threads * Math.floor((perThread + 2) / 3),
    threads * Math.floor((perThread + 1) / 3),
    threads * Math.floor(perThread / 3),
  ];
}

function shapeOf(event) {
  if (typeof event !== 'object' || event === null) return String(event);
  const proto = Object.getPrototypeOf(event) === Object.prototype ? '' : ' (not a plain object)';
  return JSON.stringify(Reflect.ownKeys(event)) + proto;
}

// The keys of each form's record, in order; a watcher's connection
// outcome has its `attempts` besides.
const RECORD_KEYS = '"type","kind","code","interface","ssid","ssidBytes","bssid","profile","reason","time"';
const SHAPES = {
  errorFirst: ['["type","code"]'],
  record: [`[${RECORD_KEYS}]`, `[${RECORD_KEYS},"attempts"]`],
};

// { listener, state, expect(target, codes), check() }. With `stamp`, the
// listener first records process.hrtime.bigint() into state.arrivals.
function createListener({ stamp = false, form = 'errorFirst' } = {}) {
  if (!(form in SHAPES)) throw new Error(`unknown listener form ${form}`);
  const state = {
    calls: 0,
    bad: 0,
    outOfOrder: 0,
    codes: [0, 0, 0],
    target: Infinity,
    expectedCodes: null,
    shapes: [],
    end: 0n,
    arrivals: null,
    onDone: null,
    dropped: 0,
  };

  function account(argsOk, err, event) {
    const n = state.calls++;
    if (!argsOk || err !== null || typeof event !== 'object' || event === null ||
        event.type !== 'wlan') {
      state.bad++;
    } else {
      const code = event.code;
      if (code === CODES[0]) state.codes[0]++;
      else if (code === CODES[1]) state.codes[1]++;
      else if (code === CODES[2]) state.codes[2]++;
      else state.bad++;
      if (code !== CODES[n % 3]) state.outOfOrder++;
    }
    if (n === 0) {
      state.shapes.push(shapeOf(event));
    } else if (n + 1 === state.target) {
      state.end = process.hrtime.bigint();
      state.shapes.push(shapeOf(event));
      if (state.onDone !== null) setImmediate(state.onDone);
    }
  }

  const listeners = {
    errorFirst: stamp
      ? function stampedListener(err, event) {
        state.arrivals[state.calls] = process.hrtime.bigint();
        account(arguments.length === 2, err, event);
      }
      : function listener(err, event) {
        account(arguments.length === 2, err, event);
      },
    record: stamp
      ? function stampedOnChange(event) {
        state.arrivals[state.calls] = process.hrtime.bigint();
        account(arguments.length === 1, null, event);
      }
      : function onChange(event) {
        account(arguments.length === 1, null, event);
      },
  };
  const listener = listeners[form];
  // A watcher's 'overflow': calls that will never come, counted as made,
  // so that delivered plus dropped must be what was sent.
  listener.dropped = (count) => {
    const before = state.calls;
    state.calls += count;
    state.dropped += count;
    if (before < state.target && state.calls >= state.target) {
      state.end = process.hrtime.bigint();
      if (state.onDone !== null) setImmediate(state.onDone);
    }
  };

  // Starts a new round: counters to zero, `target` calls expected.
  function expect(target, codes) {
    Object.assign(state, {
      calls: 0, bad: 0, outOfOrder: 0, codes: [0, 0, 0], shapes: [], end: 0n, onDone: null,
      target, expectedCodes: codes, dropped: 0,
    });
    if (stamp) state.arrivals = new BigUint64Array(target);
  }

  // Resolves once `target` calls have arrived, then waits a little longer
  // for any call too many; rejects on a wrong count, argument or order.
  function delivered({ ordered, timeoutMs = 60000 }) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(
        `only ${state.calls} of ${state.target} calls arrived within ${timeoutMs} ms`)), timeoutMs);
      const finish = () => {
        clearTimeout(timer);
        setTimeout(() => {
          try {
            verify(ordered);
            resolve(state);
          } catch (err) {
            reject(err);
          }
        }, 20);
      };
      if (state.calls >= state.target) finish();
      else state.onDone = finish;
    });
  }

  function verify(ordered) {
    const problems = [];
    if (state.calls !== state.target) problems.push(`${state.calls} calls, expected ${state.target}`);
    if (state.bad !== 0) problems.push(`${state.bad} calls with wrong arguments`);
    // Which codes were dropped is not known: only how many.
    const delivered = state.codes[0] + state.codes[1] + state.codes[2];
    if (state.dropped > 0 && delivered + state.dropped + state.bad !== state.calls) {
      problems.push(`${delivered} delivered and ${state.dropped} dropped of ${state.calls}`);
    } else if (state.dropped === 0 && state.codes.some((n, i) => n !== state.expectedCodes[i])) {
      problems.push(`codes ${state.codes.join('/')}, expected ${state.expectedCodes.join('/')}`);
    }
    if (ordered && state.outOfOrder !== 0) problems.push(`${state.outOfOrder} calls out of order`);
    const want = SHAPES[form];
    if (state.shapes.some((shape) => !want.includes(shape))) {
      problems.push(`event records ${state.shapes.join(', ')}, expected ${want.join(' or ')}`);
    }
    if (problems.length > 0) throw new Error(`wrong delivery: ${problems.join('; ')}`);
  }

  return { listener, state, expect, delivered };
}

module.exports = { CODES, expectedCodes, createListener };
