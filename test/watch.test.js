'use strict';
// wlan-watch/watch against the simulated service: records, close, abort,
// errors, filters, many watchers on one session.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { EventEmitter } = require('events');
const { root, turns, exitWhenDone, runNode } = require('./helpers');

const sim = require(`${root}/sim`);
const { watch, interfaces } = require(`${root}/watch`);
exitWhenDone();

const ZERO_ID = '00000000-0000-0000-0000-000000000000';
const DEFAULT_ID = '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab';
// Every queued record has reached its listeners.
const delivered = () => sim.settle();

// A watcher with everything it emits, in order.
function recorded(options) {
  const watcher = watch(options);
  const events = [];
  watcher.on('change', (record) => events.push(['change', record]));
  for (const kind of ['scan-complete', 'scan-failed', 'connected', 'connect-failed', 'disconnected',
    'interface-added', 'interface-removed', 'roamed', 'radio']) {
    watcher.on(kind, (record) => events.push([kind, record]));
  }
  watcher.on('error', (err) => events.push(['error', err]));
  watcher.on('close', () => events.push(['close']));
  const changes = () => events.filter(([name]) => name === 'change').map(([, record]) => record);
  return { watcher, events, changes };
}

const closed = (watcher) => new Promise((resolve) => watcher.once('close', resolve));

describe('records of the raw notifications', () => {
  // [source, code] → kind and code text; the rest are no record.
  const records = [
    [8, 7, 'scan-complete', 'wlan_notification_acm_scan_complete'],
    [8, 8, 'scan-failed', 'wlan_notification_acm_scan_fail'],
    [8, 10, 'connected', 'wlan_notification_acm_connection_complete'],
    [8, 21, 'disconnected', 'wlan_notification_acm_disconnected'],
    [8, 13, 'interface-added', 'wlan_notification_acm_interface_arrival'],
    [8, 14, 'interface-removed', 'wlan_notification_acm_interface_removal'],
    [16, 6, 'roamed', 'wlan_notification_msm_roaming_end'],
    [16, 7, 'radio', 'wlan_notification_msm_radio_state_change'],
  ];
  // The fields of some kinds alone: without a payload, no attempt failed
  // before the outcome, and neither radio switch is known.
  const extra = { connected: { attempts: 0 }, radio: { radio: { software: null, hardware: null } } };
  for (const [source, code, kind, codeText] of records) {
    test(`source ${source} code ${code}: one '${kind}' record, fields null, on 'change' and '${kind}'`, async () => {
      const { watcher, events } = recorded();
      sim.notify(source, code);
      await delivered();
      watcher.close();
      await closed(watcher);
      const [[, record]] = events;
      assert.deepEqual(Object.keys(record),
        ['type', 'kind', 'code', 'interface', 'ssid', 'ssidBytes', 'bssid', 'profile', 'reason', 'time',
          ...Object.keys(extra[kind] || {})]);
      assert.deepEqual({ ...record, time: 0 }, {
        type: 'wlan', kind, code: codeText, interface: { id: ZERO_ID, name: null, description: null },
        ssid: null, ssidBytes: null, bssid: null, profile: null, reason: null, time: 0, ...extra[kind],
      });
      assert.ok(Number.isInteger(record.time) && Math.abs(record.time - Date.now()) < 60000, `time ${record.time}`);
      // The same object to both listeners, then 'close'.
      assert.deepEqual(events.map(([name]) => name), ['change', kind, 'close']);
      assert.equal(events[1][1], record);
    });
  }

  test('codes that are no record: ACM 9, 11 (a failed attempt, counted), 20, 22, MSM 2, 4, 5, 10, other sources, a null record', async () => {
    const { watcher, changes } = recorded();
    for (const [source, code] of [[8, 9], [8, 11], [8, 20], [8, 22], [16, 2], [16, 4], [16, 5], [16, 10], [4, 7],
      [12, 7], [32, 7]]) {
      sim.notify(source, code);
    }
    sim.notifyNull();
    sim.notify(8, 7);
    await delivered();
    // Only the last one, so that the others have had their turn.
    assert.deepEqual(changes().map((record) => record.kind), ['scan-complete']);
    watcher.close();
  });

  test('records arrive in order, each its own object', async () => {
    const { watcher, changes } = recorded();
    const codes = [7, 10, 21, 7, 8, 14];
    for (const code of codes) sim.notify(8, code);
    await delivered();
    watcher.close();
    const got = changes();
    assert.deepEqual(got.map((record) => record.code.replace('wlan_notification_acm_', '')),
      ['scan_complete', 'connection_complete', 'disconnected', 'scan_complete', 'scan_fail', 'interface_removal']);
    assert.equal(new Set(got).size, got.length);
    assert.equal(new Set(got.map((record) => record.interface)).size, got.length);
  });
});

describe('close()', () => {
  test('no listener is called after it returns, also for records already queued; idempotent; one close event', async () => {
    const { watcher, events } = recorded();
    sim.notify(8, 7, 20);
    watcher.close();
    watcher.close();
    await delivered();
    await turns(3);
    assert.deepEqual(events, [['close']]);
  });

  test('from inside a listener: no further listener, not even for that record; other watchers get every one', async () => {
    const other = recorded();
    const { watcher, events } = recorded();
    let calls = 0;
    watcher.prependListener('change', () => {
      calls++;
      watcher.close();
      watcher.close();
    });
    sim.notify(8, 7, 5);
    await delivered();
    other.watcher.close();
    assert.equal(calls, 1);
    // The recorder's own listeners of 'change' and 'scan-complete' come
    // after the closing one: not called.
    assert.deepEqual(events, [['close']]);
    assert.equal(other.changes().length, 5);
  });

  test('once() listeners and listeners removed by another run as with emit()', async () => {
    const watcher = watch();
    const calls = [];
    const second = () => calls.push('second');
    watcher.once('change', () => calls.push('once'));
    watcher.on('change', () => {
      calls.push('first');
      watcher.off('change', second);
    });
    watcher.on('change', second);
    sim.notify(8, 7, 2);
    await delivered();
    watcher.close();
    // As emit(): a listener removed during an emit is still called for it.
    assert.deepEqual(calls, ['once', 'first', 'second', 'first']);
  });

  test('closing the last watcher ends the session; the next watcher opens a new one', async () => {
    const before = sim.stats().registrations;
    const first = watch();
    assert.equal(sim.stats().registrations, before + 1);
    first.close();
    assert.equal(sim.stats().registrations, before);
    const { watcher, changes } = recorded();
    assert.equal(sim.stats().registrations, before + 1);
    sim.notify(8, 7);
    await delivered();
    watcher.close();
    assert.equal(changes().length, 1);
    assert.equal(sim.stats().registrations, before);
  });

  test('ref() and unref() return the watcher and do nothing once closed', () => {
    const watcher = watch();
    assert.equal(watcher.unref(), watcher);
    assert.equal(watcher.ref(), watcher);
    watcher.close();
    assert.equal(watcher.ref(), watcher);
    assert.equal(watcher.unref(), watcher);
  });
});

describe('one session for every watcher', () => {
  test('five watchers: one registration, each gets every record once; closing one affects no other', async () => {
    const before = sim.stats().registrations;
    const watchers = Array.from({ length: 5 }, () => recorded());
    assert.equal(sim.stats().registrations, before + 1);
    sim.notify(8, 7, 3);
    await delivered();
    watchers[2].watcher.close();
    sim.notify(8, 21, 2);
    await delivered();
    assert.deepEqual(watchers.map(({ changes }) => changes().length), [5, 5, 3, 5, 5]);
    for (const { watcher } of watchers) watcher.close();
    assert.equal(sim.stats().registrations, before);
  });
});

describe('signal', () => {
  test('aborted before the first event: no record, one close, the session ends', async () => {
    const before = sim.stats().registrations;
    const controller = new AbortController();
    const { watcher, events } = recorded({ signal: controller.signal });
    assert.equal(sim.stats().registrations, before + 1);
    controller.abort();
    sim.notify(8, 7);
    await delivered();
    await turns(2);
    assert.deepEqual(events, [['close']]);
    assert.equal(sim.stats().registrations, before);
    watcher.close();
  });

  test('already aborted: no session is opened, one close', async () => {
    const before = sim.stats();
    const { events } = recorded({ signal: AbortSignal.abort() });
    assert.equal(sim.stats().registrations, before.registrations);
    assert.equal(sim.stats().openHandles, before.openHandles);
    sim.notify(8, 7);
    await delivered();
    await turns(2);
    assert.deepEqual(events, [['close']]);
  });

  test('an abort after close() changes nothing', async () => {
    const controller = new AbortController();
    const { watcher, events } = recorded({ signal: controller.signal });
    watcher.close();
    controller.abort();
    await turns(2);
    assert.deepEqual(events, [['close']]);
  });
});

describe('for await', () => {
  test('yields each record; an abort ends the loop with an AbortError, as fs.promises.watch()', async () => {
    const before = sim.stats().registrations;
    const controller = new AbortController();
    const watcher = watch({ signal: controller.signal });
    sim.notify(8, 7);
    sim.notify(8, 21);
    const kinds = [];
    const reason = new Error('enough');
    await assert.rejects(async () => {
      for await (const record of watcher) {
        kinds.push(record.kind);
        if (kinds.length === 2) controller.abort(reason);
      }
    }, (err) => {
      assert.deepEqual({ name: err.name, code: err.code, cause: err.cause }, { name: 'AbortError', code: 'ABORT_ERR',
        cause: reason });
      return true;
    });
    assert.deepEqual(kinds, ['scan-complete', 'disconnected']);
    assert.equal(sim.stats().registrations, before);
  });

  // [what, how the read and the abort meet]
  const aborts = [
    ['a pending read', async (iterator, controller) => {
      const read = iterator.next();
      controller.abort();
      return read;
    }],
    ['the next read after the abort', async (iterator, controller) => {
      controller.abort();
      await turns();
      return iterator.next();
    }],
    ['records queued and not yet read', async (iterator, controller) => {
      sim.notify(8, 7, 2);
      await delivered();
      controller.abort();
      return iterator.next();
    }],
    ['a signal aborted before the watcher was made', async (iterator) => iterator.next(), AbortSignal.abort('early')],
  ];
  for (const [what, meet, signal] of aborts) {
    test(`an abort rejects ${what} with an AbortError whose cause is the reason; then the loop is done`, async () => {
      const controller = new AbortController();
      const used = signal || controller.signal;
      const iterator = watch({ signal: used })[Symbol.asyncIterator]();
      await assert.rejects(meet(iterator, controller), (err) => {
        assert.equal(err.name, 'AbortError');
        assert.equal(err.code, 'ABORT_ERR');
        assert.equal(err.cause, used.reason);
        return true;
      });
      assert.deepEqual(await iterator.next(), { value: undefined, done: true });
    });
  }

  test('return() ends quietly and closes the watcher, with or without a signal', async () => {
    for (const options of [{}, { signal: new AbortController().signal }]) {
      const watcher = watch(options);
      const close = closed(watcher);
      const iterator = watcher[Symbol.asyncIterator]();
      const read = iterator.next();
      assert.deepEqual(await iterator.return(), { value: undefined, done: true });
      assert.deepEqual(await read, { value: undefined, done: true });
      await close;
    }
  });

  test('leaving the loop closes the watcher', async () => {
    const before = sim.stats().registrations;
    const watcher = watch();
    const close = closed(watcher);
    sim.notify(8, 7, 3);
    for await (const record of watcher) {
      assert.equal(record.kind, 'scan-complete');
      break;
    }
    await close;
    assert.equal(sim.stats().registrations, before);
  });

  test('an iterator made after close ends at once', async () => {
    const watcher = watch();
    watcher.close();
    const result = await watcher[Symbol.asyncIterator]().next();
    assert.deepEqual(result, { value: undefined, done: true });
  });
});

describe('session errors', () => {
  const failures = [
    ['open', () => sim.setOpenResult(1062), 'WLAN_WATCH_OPEN_FAILED', 1062, 'WlanOpenHandle', /ERROR_SERVICE_NOT_ACTIVE \(1062\)/],
    ['open', () => sim.setOpenResult(5), 'WLAN_WATCH_OPEN_FAILED', 5, 'WlanOpenHandle', /ERROR_ACCESS_DENIED \(5\)/],
    ['registration', () => sim.setRegisterResult(87), 'WLAN_WATCH_REGISTER_FAILED', 87, 'WlanRegisterNotification',
      /ERROR_INVALID_PARAMETER \(87\)/],
    // Wine's own Native Wifi refuses registrations so.
    ['registration', () => sim.setRegisterResult(120), 'WLAN_WATCH_REGISTER_FAILED', 120, 'WlanRegisterNotification',
      /ERROR_CALL_NOT_IMPLEMENTED \(120\)/],
    ['registration', () => sim.setRegisterResult(4242), 'WLAN_WATCH_REGISTER_FAILED', 4242, 'WlanRegisterNotification',
      /error 4242/],
  ];
  for (const [what, fail, code, errno, syscall, message] of failures) {
    test(`failed ${what} (${errno}): 'error' with code ${code} and errno, then 'close'; nothing stays registered`, async () => {
      const before = sim.stats().registrations;
      fail();
      try {
        const { events } = recorded();
        // Never thrown: a listener attached after watch() returns gets it.
        await turns();
        assert.deepEqual(events.map(([name]) => name), ['error', 'close']);
        const [[, err]] = events;
        assert.ok(err instanceof Error);
        assert.equal(err.code, code);
        assert.equal(err.errno, errno);
        assert.equal(err.syscall, syscall);
        assert.match(err.message, message);
        assert.equal(sim.stats().registrations, before);
      } finally {
        sim.setOpenResult(0);
        sim.setRegisterResult(0);
      }
    });
  }

  test('a failed start leaves a session already open to the others', async () => {
    const running = recorded();
    sim.setOpenResult(1062);
    try {
      // Joins the open session: nothing to fail.
      const joined = recorded();
      sim.notify(8, 7);
      await delivered();
      assert.equal(running.changes().length, 1);
      assert.equal(joined.changes().length, 1);
      joined.watcher.close();
    } finally {
      sim.setOpenResult(0);
      running.watcher.close();
    }
  });

  test('a session the service dropped: its watchers get WLAN_WATCH_SESSION_LOST at once and close; the next watcher opens a session of its own', async () => {
    const old = [recorded(), recorded()];
    sim.notify(8, 7);
    await delivered();
    // The service restarts, dropping every handle and registration, the
    // watchers' session with them, and says so to their registration.
    sim.reset();
    await turns();
    for (const { events } of old) {
      assert.deepEqual(events.map(([name]) => name), ['change', 'scan-complete', 'error', 'close']);
      const [, err] = events[2];
      assert.equal(err.code, 'WLAN_WATCH_SESSION_LOST');
      assert.equal(err.errno, 1722);
      // The service's notice, or the check of the second watcher's join
      // where a busy machine ran it only after the restart.
      assert.ok(['WlanRegisterNotification', 'WlanEnumInterfaces'].includes(err.syscall), err.syscall);
      assert.match(err.message, /session was lost.*RPC_S_SERVER_UNAVAILABLE \(1722\)/);
    }
    const fresh = recorded();
    sim.scan();
    await delivered();
    assert.deepEqual(fresh.changes().map((record) => record.kind), ['scan-complete']);
    assert.equal(sim.stats().registrations, 1);
    fresh.watcher.close();
    old.forEach(({ watcher }) => watcher.close());
    assert.equal(sim.stats().openHandles, 0);
  });

  test('for await rejects with the error', async () => {
    sim.setOpenResult(1062);
    try {
      await assert.rejects(async () => {
        for await (const record of watch()) assert.fail(`got ${record.kind}`);
      }, { code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062 });
    } finally {
      sim.setOpenResult(0);
    }
  });
});

describe('options', () => {
  const refused = [
    ['options null', null, /"options" argument must be an object/],
    ['options a string', 'wlan0', /"options" argument must be an object/],
    ['persistent a string', { persistent: 'yes' }, /"options.persistent" option must be of type boolean/],
    ['ignoreDuplicates a number', { ignoreDuplicates: 0 }, /"options.ignoreDuplicates" option must be of type boolean/],
    ['signal an object', { signal: {} }, /"options.signal" option must be an instance of AbortSignal/],
    ['signal null', { signal: null }, /"options.signal" option must be an instance of AbortSignal/],
    ['interface empty', { interface: '' }, /"options.interface" option must be a non-empty string/],
    ['interface a number', { interface: 3 }, /"options.interface" option must be a non-empty string/],
  ];
  for (const [what, options, message] of refused) {
    test(`${what}: TypeError ERR_INVALID_ARG_TYPE, and no session opened`, () => {
      const before = sim.stats();
      assert.throws(() => watch(options), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE', message });
      assert.deepEqual(sim.stats(), before);
    });
  }

  // Every option against every kind of value: refused before anything
  // opens, or accepted and working.
  const kinds = [
    ['undefined', undefined], ['null', null], ['true', true], ['false', false], ['0', 0], ['NaN', NaN],
    ['bigint', 1n], ['a name', 'Wi-Fi'], ['an id', ZERO_ID], ['empty string', ''], ['symbol', Symbol('s')],
    ['object', {}], ['array', []], ['function', () => {}],
    // What passed for a signal before: it has 'aborted', but no events.
    ['an object with aborted', { aborted: false }],
    ['an EventTarget with aborted', Object.assign(new EventTarget(), { aborted: false })],
    ['an AbortSignal', new AbortController().signal],
    ['an aborted AbortSignal', AbortSignal.abort()],
  ];
  const isBoolean = (v) => v === undefined || typeof v === 'boolean';
  const accepts = {
    persistent: isBoolean,
    ignoreDuplicates: isBoolean,
    waitForInterface: isBoolean,
    captureRejections: isBoolean,
    signal: (v) => v === undefined || v instanceof AbortSignal,
    interface: (v) => v === undefined || (typeof v === 'string' && v !== ''),
  };
  for (const [option, accepted] of Object.entries(accepts)) {
    test(`${option} of every kind: refused with ERR_INVALID_ARG_TYPE and nothing opened, or accepted`, async () => {
      for (const [label, value] of kinds) {
        const before = sim.stats();
        if (!accepted(value)) {
          assert.throws(() => watch({ [option]: value }), {
            name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE', message: new RegExp(`^The "options.${option}" option`),
          }, label);
          assert.deepEqual(sim.stats(), before, `${label}: nothing opened`);
          continue;
        }
        const watcher = watch({ [option]: value });
        const close = closed(watcher);
        const errors = [];
        watcher.on('error', (err) => errors.push(err.code));
        await turns();
        watcher.close();
        await close;
        // Under Wine the simulated adapter has no name to be found by.
        const unnamed = option === 'interface' && value === 'Wi-Fi' && process.platform === 'win32';
        assert.deepEqual(errors, unnamed ? ['WLAN_WATCH_NO_INTERFACE'] : [], label);
        assert.equal(sim.stats().registrations, before.registrations, `${label}: closed again`);
      }
    });
  }

  // The raw notifications come from the zero GUID's interface.
  // The raw notifications come from the zero GUID's interface.
  const filters = [
    ['its id', ZERO_ID, 1],
    ['its id in capitals and braces', `{${ZERO_ID.toUpperCase()}}`, 1],
    ['another id', '5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab', 0],
  ];
  for (const [what, id, count] of filters) {
    test(`interface by ${what}: ${count} of the interface's records`, async () => {
      const all = recorded();
      const filtered = recorded({ interface: id });
      sim.notify(8, 7);
      await delivered();
      assert.equal(filtered.changes().length, count);
      assert.equal(all.changes().length, 1);
      all.watcher.close();
      filtered.watcher.close();
    });
  }

  test('interface by a name no interface has: \'error\' WLAN_WATCH_NO_INTERFACE, errno 1168', async () => {
    const before = sim.stats().registrations;
    const { events } = recorded({ interface: 'no such adapter' });
    await turns();
    assert.deepEqual(events.map(([name]) => name), ['error', 'close']);
    assert.equal(events[0][1].code, 'WLAN_WATCH_NO_INTERFACE');
    assert.equal(events[0][1].errno, 1168);
    assert.match(events[0][1].message, /"no such adapter"/);
    assert.equal(sim.stats().registrations, before);
  });
});

describe('interfaces()', () => {
  test('a failed open rejects with the coded error', async () => {
    sim.setOpenResult(1062);
    try {
      await assert.rejects(interfaces(), { code: 'WLAN_WATCH_OPEN_FAILED', errno: 1062, syscall: 'WlanOpenHandle' });
    } finally {
      sim.setOpenResult(0);
    }
  });
});

describe('captureRejections', () => {
  const boom = new Error('listener failed');
  const rejection = Symbol.for('nodejs.rejection');
  // [what, make the watcher, where the rejection goes]
  const captured = [
    ['events.captureRejections', () => {
      EventEmitter.captureRejections = true;
      try {
        return watch();
      } finally {
        EventEmitter.captureRejections = false;
      }
    }, 'error'],
    ['the watcher\'s own option', () => watch({ captureRejections: true }), 'error'],
    ['Symbol.for(\'nodejs.rejection\')', () => {
      const watcher = watch({ captureRejections: true });
      watcher[rejection] = (...args) => watcher.emit('rejected', ...args);
      return watcher;
    }, 'rejected'],
  ];
  for (const [what, make, target] of captured) {
    test(`${what}: a rejecting async 'change' listener goes to '${target}', as with emit()`, async () => {
      const watcher = make();
      const got = [];
      watcher.on('change', async () => {
        throw boom;
      });
      watcher.on(target, (...args) => got.push([target, ...args]));
      if (target !== 'error') watcher.on('error', (err) => got.push(['error', err]));
      sim.notify(8, 7);
      await delivered();
      await turns(3);
      watcher.close();
      assert.equal(got.length, 1, got.map(([name]) => name).join());
      const [[name, err, event, record]] = got;
      assert.deepEqual([name, err], [target, boom]);
      // The rejection hook is told the event and its arguments.
      if (target !== 'error') assert.deepEqual([event, record.kind], ['change', 'scan-complete']);
    });
  }

  // Unhandled rejections end a process: in a child.
  test('off (the default), or settling after close(): an unhandled rejection, and no listener runs', () => {
    const result = runNode(['-e', `
      const sim = require(${JSON.stringify(`${root}/sim`)});
      const { watch } = require(${JSON.stringify(`${root}/watch`)});
      const seen = [];
      process.on('unhandledRejection', (err) => seen.push(err.message));
      const plain = watch();
      plain.on('change', async () => { throw new Error('plain'); });
      const late = watch({ captureRejections: true });
      late.on('error', () => seen.push('error listener'));
      late.on('change', async () => { late.close(); await null; throw new Error('after close'); });
      sim.notify(8, 7);
      sim.settle().then(() => new Promise(setImmediate)).then(() => {
        plain.close();
        console.log(JSON.stringify(seen.sort()));
      });
    `]);
    assert.equal(result.status, 0, result.stderr);
    assert.deepEqual(JSON.parse(result.stdout), ['after close', 'plain']);
  });
});

// The state is read on libuv's thread pool: a 'ready' that never comes fails
// the test rather than hanging the file.
describe("'ready'", { timeout: 60000 }, () => {
  // The app's belief: the state from 'ready', then each record.
  function believer(options) {
    const watcher = watch(options);
    const order = [];
    let state = null;
    watcher.on('ready', (adapters) => {
      order.push('ready');
      state = adapters.find((adapter) => adapter.id === DEFAULT_ID).state;
    });
    watcher.on('connected', () => {
      order.push('connected');
      state = 'connected';
    });
    watcher.on('disconnected', () => {
      order.push('disconnected');
      state = 'disconnected';
    });
    const ready = new Promise((resolve) => watcher.once('ready', resolve).once('close', resolve));
    return { watcher, order, ready, state: () => state };
  }

  test('the state after the registration, before any record: a connection right after watch() is never lost', async () => {
    for (let run = 0; run < 20; run++) {
      sim.resetState();
      const app = believer();
      sim.connect({ ssid: 'home' });
      await app.ready;
      await delivered();
      assert.equal(app.order[0], 'ready', `run ${run}: ${app.order}`);
      assert.equal(app.state(), 'connected', `run ${run}: ${app.order}`);
      app.watcher.close();
    }
    sim.resetState();
  });

  test('the same entries as interfaces()', async () => {
    const app = believer();
    const [list] = await new Promise((resolve) => app.watcher.once('ready', (...args) => resolve(args)));
    assert.deepEqual(list, await interfaces());
    app.watcher.close();
  });

  test('none after close() in the same tick; none after a failed start', async () => {
    const app = believer();
    app.watcher.close();
    sim.setOpenResult(5);
    try {
      const failed = believer();
      failed.watcher.on('error', () => failed.order.push('error'));
      await failed.ready;
      await turns(3);
      assert.deepEqual(failed.order, ['error']);
    } finally {
      sim.setOpenResult(0);
    }
    await turns(3);
    assert.deepEqual(app.order, []);
  });

  test('when the state cannot be read: \'error\' with the query\'s error, then \'close\'; the session stays for others', async () => {
    const running = recorded();
    const app = believer();
    // The watcher joins the open session; the state read opens a handle.
    sim.setOpenResult(1062);
    try {
      const events = [];
      app.watcher.on('error', (err) => events.push(err.code)).on('close', () => events.push('close'));
      await new Promise((resolve) => app.watcher.once('close', resolve));
      assert.deepEqual(events, ['WLAN_WATCH_OPEN_FAILED', 'close']);
      assert.deepEqual(app.order, []);
    } finally {
      sim.setOpenResult(0);
    }
    sim.scan();
    await delivered();
    assert.deepEqual(running.changes().map((record) => record.kind), ['scan-complete']);
    running.watcher.close();
  });
});
