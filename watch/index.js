'use strict';
// wlan-watch/watch: watchers that any part of an application, in any
// thread, opens and closes on its own, with the adapter and the network in
// every record. One Native Wifi session per process serves them all.
const { EventEmitter } = require('events');
const native = require('../binding').loadWatcher();

// Events that wait for the JS thread in each environment, at most; the
// async iterator's buffer holds as many records.
const bound = native.bound;
// What the native side's calls of a watcher carry: a record, a count of
// records dropped, or the session's loss.
const { record: DELIVER_RECORD, overflow: DELIVER_OVERFLOW } = native.deliveries;

// settle() in wlan-watch/sim waits until every module of this thread has
// delivered what it queued.
const pendingKey = Symbol.for('wlan-watch.pending');
if (!Array.isArray(globalThis[pendingKey])) globalThis[pendingKey] = [];
globalThis[pendingKey].push(() => native.pending());

// Windows' names of the results the session calls report.
const resultNames = require('../result-names');

const errorCodes = {
  WlanOpenHandle: 'WLAN_WATCH_OPEN_FAILED',
  WlanRegisterNotification: 'WLAN_WATCH_REGISTER_FAILED',
  WlanEnumInterfaces: 'WLAN_WATCH_QUERY_FAILED',
  interface: 'WLAN_WATCH_NO_INTERFACE',
};

const ERROR_SERVICE_NOT_ACTIVE = 1062;

// The simulated service answers every session opened once its controller is
// loaded (it marks this global), or from the start under WLAN_WATCH_SIMULATE=1.
const simulating = () => process.env.WLAN_WATCH_SIMULATE === '1' || globalThis[Symbol.for('wlan-watch.sim')] === true;

// What a failed open means here, and what to do, in the OS's own terms.
// ERROR_SERVICE_NOT_ACTIVE is "The service has not been started" (System
// Error Codes 1000-1299); the server that WlanOpenHandle "opens a connection
// to" is the WLAN AutoConfig service, Wlansvc (Native Wifi: "About the Native
// Wifi API"; that 1062 names that service is inferred). On Linux our
// stand-in reports 1062 where the kernel has no nl80211 family.
function openAdvice(result) {
  if (result !== ERROR_SERVICE_NOT_ACTIVE || simulating()) return null;
  if (process.platform === 'win32') {
    return 'the WLAN AutoConfig service (Wlansvc) is not running: start it (services.msc, or `net start Wlansvc` as ' +
      'an administrator)';
  }
  if (process.platform === 'linux') {
    return 'no nl80211 Wi-Fi stack: no Wi-Fi driver is loaded; to simulate one, set WLAN_WATCH_SIMULATE=1 or ' +
      "load require('wlan-watch/sim')";
  }
  return null;
}

// An Error from what the native side reports: { call, result }.
function systemError({ call, result }, interfaceName, code) {
  const name = resultNames[result];
  const detail = name ? `${name} (${result})` : `error ${result}`;
  let message = `wlan-watch/watch: ${call} failed: ${detail}`;
  const advice = call === 'WlanOpenHandle' ? openAdvice(result) : null;
  if (advice) message = `wlan-watch/watch: ${advice} (${call} failed: ${detail})`;
  if (call === 'interface') message = `wlan-watch/watch: no Wi-Fi interface is named ${JSON.stringify(interfaceName)}`;
  if (code === 'WLAN_WATCH_SESSION_LOST') {
    const service = process.platform === 'win32' ? 'the WLAN AutoConfig service dropped it' : 'the service dropped it';
    message = `wlan-watch/watch: the Native Wifi session was lost (${service}): ${call} failed: ${detail}`;
  }
  const err = new Error(message);
  err.code = code || errorCodes[call] || 'WLAN_WATCH_FAILED';
  err.errno = result;
  err.syscall = call === 'interface' ? 'WlanEnumInterfaces' : call;
  return err;
}

// Windows 11 24H2 and later refuse the access points (MSM notifications)
// to an app without location consent ("Changes to API behavior for Wi-Fi
// access and location"); the watcher goes on with what ACM still reports.
function locationWarning() {
  const err = new Error('wlan-watch/watch: Windows withholds the access points (BSSIDs) and the reasons of ' +
    'disconnections without location consent: turn on Settings › Privacy & security › Location › ' +
    'Let desktop apps access your location');
  err.name = 'WlanWatchWarning';
  err.code = 'WLAN_WATCH_LOCATION_DENIED';
  err.errno = 5;
  return err;
}

// Where the radios' switches cannot be read (Linux: /dev/rfkill, which
// the kernel has without CONFIG_RFKILL only as missing, and which its mode
// or group may keep from this user), no radio record comes; the rest does.
function radioWarning({ call, result }) {
  const what = {
    2: 'the kernel has no /dev/rfkill (ENOENT)',
    13: 'this user may not read /dev/rfkill (EACCES)',
  }[result] || `/dev/rfkill cannot be opened (errno ${result})`;
  const err = new Error(`wlan-watch/watch: no radio records: ${what}, where Linux tells of the radios' ` +
    'switches (rfkill); every other record still comes');
  err.name = 'WlanWatchWarning';
  err.code = 'WLAN_WATCH_RADIO_UNAVAILABLE';
  err.errno = result;
  err.syscall = call;
  err.path = '/dev/rfkill';
  return err;
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'string') return `type string (${JSON.stringify(value)})`;
  if (typeof value === 'function') return 'function';
  if (typeof value === 'object') return Array.isArray(value) ? 'an array' : 'an object';
  return `type ${typeof value} (${String(value)})`;
}

function invalidType(name, expected, value) {
  const err = new TypeError(`The "${name}" option must be ${expected}. Received ${describe(value)}`);
  err.code = 'ERR_INVALID_ARG_TYPE';
  return err;
}

// An id as interfaces() and records give it; braces and capitals are
// accepted too, as Windows writes GUIDs.
const guidPattern = /^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$|^\{([0-9a-f-]{36})\}$/i;

function interfaceOption(value) {
  if (value === undefined) return { id: null, name: null };
  if (typeof value !== 'string' || value === '') {
    throw invalidType('options.interface', 'a non-empty string (an interface id or name)', value);
  }
  const match = guidPattern.exec(value);
  const id = match && (match[1] || (guidPattern.test(match[2]) ? match[2] : null));
  return id ? { id: id.toLowerCase(), name: null } : { id: null, name: value };
}

// Windows compares adapter aliases without regard to case (inferred: the IP
// helper pages do not say how), Linux's interface names are exact. Read at
// each use, as the native side's rule is chosen per watcher.
const namesIgnoreCase = () => process.platform === 'win32';

// As the native lookup compares: ordinal, one UTF-16 unit at a time, and with
// ignoreCase each unit through its upper case where that is one unit.
function sameName(a, b, ignoreCase) {
  if (a === null || b === null) return false;
  if (!ignoreCase) return a === b;
  if (a.length !== b.length) return false;
  const upper = (c) => {
    const u = c.toUpperCase();
    return u.length === 1 ? u : c;
  };
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i] && upper(a[i]) !== upper(b[i])) return false;
  }
  return true;
}

// A real AbortSignal, of this realm or a subclass: its own 'aborted' getter
// refuses anything else (an object with an 'aborted' key has no
// addEventListener to close the watcher with).
const abortedOf = Object.getOwnPropertyDescriptor(AbortSignal.prototype, 'aborted').get;
function isAbortSignal(value) {
  if (value === null || typeof value !== 'object') return false;
  try {
    Reflect.apply(abortedOf, value, []);
    return true;
  } catch {
    return false;
  }
}

// Every option is read once and checked here, before anything opens.
function parseOptions(options) {
  if (options === undefined) options = {};
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    const err = new TypeError(`The "options" argument must be an object. Received ${describe(options)}`);
    err.code = 'ERR_INVALID_ARG_TYPE';
    throw err;
  }
  const {
    persistent = true, signal, ignoreDuplicates = true, waitForInterface = false, captureRejections,
    interface: which,
  } = options;
  if (typeof persistent !== 'boolean') throw invalidType('options.persistent', 'of type boolean', persistent);
  if (typeof ignoreDuplicates !== 'boolean') {
    throw invalidType('options.ignoreDuplicates', 'of type boolean', ignoreDuplicates);
  }
  if (typeof waitForInterface !== 'boolean') {
    throw invalidType('options.waitForInterface', 'of type boolean', waitForInterface);
  }
  if (captureRejections !== undefined && typeof captureRejections !== 'boolean') {
    throw invalidType('options.captureRejections', 'of type boolean', captureRejections);
  }
  if (signal !== undefined && !isAbortSignal(signal)) {
    throw invalidType('options.signal', 'an instance of AbortSignal', signal);
  }
  return {
    persistent, signal, ignoreDuplicates, waitForInterface, captureRejections, interface: interfaceOption(which),
  };
}

// First in, first out, without Array#shift's copy of what is left: a
// buffer of the bound's size is read in linear time.
class RecordBuffer {
  #items = [];
  #head = 0;

  get length() {
    return this.#items.length - this.#head;
  }

  push(record) {
    this.#items.push(record);
  }

  shift() {
    const record = this.#items[this.#head];
    this.#items[this.#head++] = undefined;
    if (this.#head > 1024 && this.#head * 2 > this.#items.length) {
      this.#items = this.#items.slice(this.#head);
      this.#head = 0;
    }
    return record;
  }

  clear() {
    this.#items = [];
    this.#head = 0;
  }
}

// An AbortError as fs.promises.watch() rejects with.
function abortError(signal) {
  const err = new Error('The operation was aborted', { cause: signal.reason });
  err.name = 'AbortError';
  err.code = 'ABORT_ERR';
  return err;
}

const kRejection = Symbol.for('nodejs.rejection');

class WlanWatcher extends EventEmitter {
  #handle = null;
  #closed = false;
  #closeEmitted = false;
  #signal = undefined;
  #onAbort = null;
  #capture = false;
  // Records wait here until 'ready' has been emitted (null: delivered at once).
  #early = [];
  // waitForInterface: the name awaited, then the id of the adapter that has it.
  #awaitName = null;
  #boundId = null;

  // The native side's calls: (record, record) with the record built there
  // (src/watch/record.cc), (overflow, dropped) when the environment's queue
  // dropped events past its bound, after those before, and (lost, { call,
  // result }) when the service dropped the session.
  #deliver = (what, value) => {
    if (this.#closed) return;
    if (what === DELIVER_RECORD) {
      this.#onRecord(value);
      return;
    }
    if (what === DELIVER_OVERFLOW) {
      this.#onOverflow(value);
      return;
    }
    // It has left the session already; the watcher closes after the
    // error, as after a failed start.
    const err = systemError(value, null, 'WLAN_WATCH_SESSION_LOST');
    this.close();
    this.emit('error', err);
  };

  // Records dropped past the queue's bound: told before the next record,
  // in its place among those held until 'ready'.
  #onOverflow(dropped) {
    if (this.#early !== null) {
      this.#early.push({ dropped });
      return;
    }
    this.emit('overflow', { dropped });
  }

  // A built record on its way to the listeners: held until 'ready', then
  // through the interface filter of waitForInterface.
  #onRecord(record) {
    if (this.#early !== null) {
      this.#early.push(record);
      return;
    }
    if (!this.#admits(record)) return;
    this.#emitRecord('change', record);
    this.#emitRecord(record.kind, record);
  }

  // With waitForInterface the native side sends every adapter's records:
  // the adapter's arrival under that name binds the watcher to its id.
  #admits(record) {
    if (this.#boundId !== null) return record.interface.id === this.#boundId;
    if (this.#awaitName === null) return true;
    if (record.kind !== 'interface-added' || !sameName(record.interface.name, this.#awaitName, namesIgnoreCase())) {
      return false;
    }
    this.#boundId = record.interface.id;
    this.#awaitName = null;
    return true;
  }

  // As emit(), with its captureRejections, but no further listener once one
  // of them has closed the watcher: none is called after close() returns.
  #emitRecord(event, record) {
    for (const listener of this.rawListeners(event)) {
      if (this.#closed) return;
      const result = Reflect.apply(listener, this, [record]);
      if (this.#capture && result !== undefined && result !== null) this.#catchRejection(result, event, record);
    }
  }

  // What emit() does with a listener's promise under captureRejections: its
  // rejection goes to Symbol.for('nodejs.rejection') or 'error', on a later
  // tick. After close() no listener hears it: it stays an unhandled rejection.
  #catchRejection(result, event, record) {
    let then;
    try {
      then = result.then;
    } catch (err) {
      this.emit('error', err);
      return;
    }
    if (typeof then !== 'function') return;
    Reflect.apply(then, result, [undefined, (err) => process.nextTick(() => {
      if (typeof this[kRejection] === 'function') this[kRejection](err, event, record);
      else if (this.#closed) Promise.reject(err);
      else this.emit('error', err);
    })]);
  }

  constructor(options) {
    const parsed = parseOptions(options);
    super(parsed.captureRejections === undefined ? undefined : { captureRejections: parsed.captureRejections });
    // As EventEmitter decides it: the instance's option, else the global.
    this.#capture = parsed.captureRejections ?? EventEmitter.captureRejections;
    this.#signal = parsed.signal;
    if (parsed.signal && parsed.signal.aborted) {
      this.#closed = true;
      process.nextTick(() => this.#emitClose());
      return;
    }
    // A name to wait for is matched here, against the state and arrivals;
    // the native side then sends every adapter's records.
    const nativeName = parsed.waitForInterface ? null : parsed.interface.name;
    const handle = native.start(this.#deliver, parsed.ignoreDuplicates, parsed.interface.id,
      nativeName, parsed.persistent, namesIgnoreCase());
    if (typeof handle.call === 'string') {
      const failure = handle;
      this.#closed = true;
      const err = systemError(failure, parsed.interface.name);
      process.nextTick(() => {
        try {
          this.emit('error', err);
        } finally {
          this.#emitClose();
        }
      });
      return;
    }
    this.#handle = handle;
    this.#awaitName = parsed.waitForInterface ? parsed.interface.name : null;
    if (native.withheld() === 'location') {
      process.nextTick(() => {
        if (!this.#closed) this.emit('warning', locationWarning());
      });
    }
    // Once per process, to the first watcher that listens for it.
    process.nextTick(() => {
      if (this.#closed || this.listenerCount('warning') === 0) return;
      const missing = native.radioUnavailable();
      if (missing !== null) this.emit('warning', radioWarning(missing));
    });
    if (parsed.signal) {
      this.#onAbort = () => this.close();
      parsed.signal.addEventListener('abort', this.#onAbort, { once: true });
    }
    process.nextTick(() => this.#start());
  }

  // 'ready' with the adapters' state, read once the registration is in
  // place: a change after it is in a record, one before it in the state.
  // Read only for a watcher that listens for 'ready' in the tick it was made
  // in, or that waits for an adapter by name.
  #start() {
    if (this.#closed) return;
    if (this.#awaitName === null && this.listenerCount('ready') === 0) {
      this.#flush();
      return;
    }
    // On later ticks, so that a listener's throw is an uncaught exception as
    // from any other event, not a rejection.
    interfaces().then((list) => process.nextTick(() => this.#ready(list)),
      (err) => process.nextTick(() => {
        if (this.#closed) return;
        this.close();
        this.emit('error', err);
      }));
  }

  #ready(list) {
    if (this.#closed) return;
    if (this.#awaitName !== null) {
      const found = list.find((adapter) => sameName(adapter.name, this.#awaitName, namesIgnoreCase()));
      if (found) {
        this.#boundId = found.id;
        this.#awaitName = null;
      }
    }
    this.emit('ready', list);
    if (!this.#closed) this.#flush();
  }

  #flush() {
    const early = this.#early;
    this.#early = null;
    for (const item of early) {
      if (this.#closed) return;
      if (item.type === 'wlan') this.#onRecord(item);
      else this.emit('overflow', { dropped: item.dropped });
    }
  }

  // Idempotent. Once it returns no listener of this watcher is called
  // again; 'close' follows on the next tick.
  close() {
    if (this.#closed) return;
    this.#closed = true;
    this.#early = null;
    if (this.#onAbort) this.#signal.removeEventListener('abort', this.#onAbort);
    native.close(this.#handle);
    this.#handle = null;
    process.nextTick(() => this.#emitClose());
  }

  #emitClose() {
    this.#closeEmitted = true;
    this.emit('close');
  }

  ref() {
    if (this.#handle) native.ref(this.#handle);
    return this;
  }

  unref() {
    if (this.#handle) native.unref(this.#handle);
    return this;
  }

  // Every record from now on, until the watcher closes; an 'error' rejects
  // the next read, and so does an abort of its signal, with an AbortError
  // (as fs.promises.watch()). Leaving the loop early closes it quietly.
  // Records not yet read wait in a buffer of at most `bound` (as the
  // native queue's, after events.on()'s highWaterMark); past it they are
  // dropped and counted, and the watcher emits 'overflow' with { dropped }
  // as its queue does.
  [Symbol.asyncIterator]() {
    const records = new RecordBuffer();
    const reads = [];
    let ended = this.#closeEmitted;
    let failure = null;
    const signal = this.#signal;
    const onChange = (record) => {
      if (reads.length > 0) reads.shift().resolve({ value: record, done: false });
      else if (records.length < bound) records.push(record);
      else this.emit('overflow', { dropped: 1 });
    };
    const finish = () => {
      if (ended) return;
      ended = true;
      this.off('change', onChange);
      this.off('error', onError);
      this.off('close', finish);
      if (signal) signal.removeEventListener('abort', onAbort);
      while (reads.length > 0) {
        const read = reads.shift();
        if (failure) {
          read.reject(failure);
          failure = null;
        } else {
          read.resolve({ value: undefined, done: true });
        }
      }
    };
    const onError = (err) => {
      failure = err;
      finish();
    };
    // Records already yielded stay yielded; those not yet read are dropped,
    // as fs.promises.watch() does.
    const onAbort = () => {
      if (ended) return;
      records.clear();
      failure = abortError(signal);
      finish();
    };
    if (!ended) {
      this.on('change', onChange);
      this.on('error', onError);
      this.on('close', finish);
      if (signal) {
        if (signal.aborted) onAbort();
        else signal.addEventListener('abort', onAbort, { once: true });
      }
    } else if (signal && signal.aborted) {
      failure = abortError(signal);
    }
    const iterator = {
      next: () => {
        if (records.length > 0) return Promise.resolve({ value: records.shift(), done: false });
        if (failure) {
          const err = failure;
          failure = null;
          return Promise.reject(err);
        }
        if (ended) return Promise.resolve({ value: undefined, done: true });
        return new Promise((resolve, reject) => reads.push({ resolve, reject }));
      },
      return: () => {
        records.clear();
        failure = null;
        finish();
        this.close();
        return Promise.resolve({ value: undefined, done: true });
      },
      [Symbol.asyncIterator]() {
        return iterator;
      },
    };
    return iterator;
  }
}

function watch(options) {
  return new WlanWatcher(options);
}

// The adapters as they are now; the system calls run off the JS thread.
async function interfaces() {
  try {
    return await native.interfaces();
  } catch (failure) {
    throw failure instanceof Error ? failure : systemError(failure);
  }
}

// Literal assignments, so that ES modules can import them by name.
exports.watch = watch;
exports.interfaces = interfaces;
