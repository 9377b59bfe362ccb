'use strict';
// wlan-watch/watch: watchers that any part of an application, in any
// thread, opens and closes on its own, with the adapter and the network in
// every record. One Native Wifi session per process serves them all.
const { EventEmitter } = require('events');
const native = require('../binding').loadWatcher();

// Events that wait for the JS thread in each environment, at most; the
// async iterator's buffer holds as many records.
const bound = native.bound;

// settle() in wlan-watch/sim waits until every module of this thread has
// delivered what it queued.
const pendingKey = Symbol.for('wlan-watch.pending');
if (!Array.isArray(globalThis[pendingKey])) globalThis[pendingKey] = [];
globalThis[pendingKey].push(() => native.pending());

// Windows' names of the results the session calls report most.
const resultNames = {
  5: 'ERROR_ACCESS_DENIED',
  6: 'ERROR_INVALID_HANDLE',
  8: 'ERROR_NOT_ENOUGH_MEMORY',
  50: 'ERROR_NOT_SUPPORTED',
  87: 'ERROR_INVALID_PARAMETER',
  120: 'ERROR_CALL_NOT_IMPLEMENTED',
  126: 'ERROR_MOD_NOT_FOUND',
  1062: 'ERROR_SERVICE_NOT_ACTIVE',
  1168: 'ERROR_NOT_FOUND',
  1220: 'ERROR_REMOTE_SESSION_LIMIT_EXCEEDED',
  1722: 'RPC_S_SERVER_UNAVAILABLE',
  1753: 'EPT_S_NOT_REGISTERED',
  5023: 'ERROR_INVALID_STATE',
};

const errorCodes = {
  WlanOpenHandle: 'WLAN_WATCH_OPEN_FAILED',
  WlanRegisterNotification: 'WLAN_WATCH_REGISTER_FAILED',
  WlanEnumInterfaces: 'WLAN_WATCH_QUERY_FAILED',
  interface: 'WLAN_WATCH_NO_INTERFACE',
};

// An Error from what the native side reports: { call, result }.
function systemError({ call, result }, interfaceName, code) {
  const name = resultNames[result];
  const detail = name ? `${name} (${result})` : `error ${result}`;
  let message = `wlan-watch/watch: ${call} failed: ${detail}`;
  if (call === 'interface') message = `wlan-watch/watch: no Wi-Fi interface is named ${JSON.stringify(interfaceName)}`;
  if (code === 'WLAN_WATCH_SESSION_LOST') message = `wlan-watch/watch: the Native Wifi session was lost: ${call} failed: ${detail}`;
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

function parseOptions(options) {
  if (options === undefined) options = {};
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    const err = new TypeError(`The "options" argument must be an object. Received ${describe(options)}`);
    err.code = 'ERR_INVALID_ARG_TYPE';
    throw err;
  }
  const { persistent = true, signal, ignoreDuplicates = true } = options;
  if (typeof persistent !== 'boolean') throw invalidType('options.persistent', 'of type boolean', persistent);
  if (typeof ignoreDuplicates !== 'boolean') {
    throw invalidType('options.ignoreDuplicates', 'of type boolean', ignoreDuplicates);
  }
  if (signal !== undefined && (signal === null || typeof signal !== 'object' || !('aborted' in signal))) {
    throw invalidType('options.signal', 'an instance of AbortSignal', signal);
  }
  return { persistent, signal, ignoreDuplicates, interface: interfaceOption(options.interface) };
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

class WlanWatcher extends EventEmitter {
  #handle = null;
  #closed = false;
  #closeEmitted = false;
  #signal = undefined;
  #onAbort = null;

  // The native side's calls, by name: ('change', record) with the record
  // built there (src/watch/record.cc), ('overflow', dropped) when the
  // environment's queue dropped events past its bound, after those before,
  // and ('lost', { call, result }) when the service dropped the session.
  #deliver = (what, value) => {
    if (this.#closed) return;
    if (what === 'change') {
      this.#emitRecord('change', value);
      this.#emitRecord(value.kind, value);
      return;
    }
    if (what === 'overflow') {
      this.emit('overflow', { dropped: value });
      return;
    }
    // It has left the session already; the watcher closes after the
    // error, as after a failed start.
    const err = systemError(value, null, 'WLAN_WATCH_SESSION_LOST');
    this.close();
    this.emit('error', err);
  };

  // As emit(), but no further listener once one of them has closed the
  // watcher: none is called after close() returns.
  #emitRecord(event, record) {
    for (const listener of this.rawListeners(event)) {
      if (this.#closed) return;
      Reflect.apply(listener, this, [record]);
    }
  }

  constructor(options) {
    super();
    const parsed = parseOptions(options);
    if (parsed.signal && parsed.signal.aborted) {
      this.#closed = true;
      process.nextTick(() => this.#emitClose());
      return;
    }
    const handle = native.start(this.#deliver, parsed.ignoreDuplicates, parsed.interface.id,
      parsed.interface.name, parsed.persistent);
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
    if (native.withheld() === 'location') {
      process.nextTick(() => {
        if (!this.#closed) this.emit('warning', locationWarning());
      });
    }
    if (parsed.signal) {
      this.#signal = parsed.signal;
      this.#onAbort = () => this.close();
      parsed.signal.addEventListener('abort', this.#onAbort, { once: true });
    }
  }

  // Idempotent. Once it returns no listener of this watcher is called
  // again; 'close' follows on the next tick.
  close() {
    if (this.#closed) return;
    this.#closed = true;
    if (this.#signal) this.#signal.removeEventListener('abort', this.#onAbort);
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

  // Every record from now on, until the watcher closes (or is aborted);
  // an 'error' rejects the next read. Leaving the loop early closes it.
  // Records not yet read wait in a buffer of at most `bound` (as the
  // native queue's, after events.on()'s highWaterMark); past it they are
  // dropped and counted, and the watcher emits 'overflow' with { dropped }
  // as its queue does.
  [Symbol.asyncIterator]() {
    const records = new RecordBuffer();
    const reads = [];
    let ended = this.#closeEmitted;
    let failure = null;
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
    if (!ended) {
      this.on('change', onChange);
      this.on('error', onError);
      this.on('close', finish);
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
