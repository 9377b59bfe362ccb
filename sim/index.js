'use strict';
// Controller of the simulated Wi-Fi service that stands in for the Native
// Wifi library where the system has none. Loading it starts the service.
// Taken from the folder the module is loaded from (../binding.js).
const binding = require('../binding');
const native = binding.loadController();
// Where the first module is, or will be, loaded from: the folder the
// controller came from.
const modulePath = binding.modulePath();
// The watcher's errors then speak of the simulated service, not the system's.
globalThis[Symbol.for('wlan-watch.sim')] = true;

const { inspect } = require('util');

const U32_MAX = 0xffffffff;

// Argument errors as Node's own: a TypeError ERR_INVALID_ARG_TYPE for a
// value of the wrong type, a RangeError ERR_OUT_OF_RANGE for a number or a
// length outside its range, with Node's wording and its "Received ...".
function received(value) {
  if (value === null || value === undefined) return `Received ${value}`;
  if (typeof value === 'function') return `Received function ${value.name}`;
  if (typeof value === 'object') {
    const name = value.constructor?.name;
    return name ? `Received an instance of ${name}` : `Received ${inspect(value, { depth: -1 })}`;
  }
  if (typeof value === 'string') {
    const shown = value.length > 28 ? `${value.slice(0, 25)}...` : value;
    return `Received type string (${shown.includes("'") ? JSON.stringify(shown) : `'${shown}'`})`;
  }
  return `Received type ${typeof value} (${inspect(value)})`;
}

// "argument" or, for a name with a dot, "property", as Node says.
const kindOf = (name) => (name.includes('.') ? 'property' : 'argument');

function fail(name, must, value) {
  const err = new TypeError(`The "${name}" ${kindOf(name)} must be ${must}. ${received(value)}`);
  err.code = 'ERR_INVALID_ARG_TYPE';
  return err;
}

function outOfRange(name, range, shown) {
  const err = new RangeError(`The value of "${name}" is out of range. It must be ${range}. Received ${shown}`);
  err.code = 'ERR_OUT_OF_RANGE';
  return err;
}

// As Node shows a number out of range: large integers with separators.
function shownNumber(value) {
  if (!Number.isInteger(value) || Math.abs(value) <= 2 ** 32) return String(value);
  return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, '_');
}

function integer(name, value, min, max) {
  if (typeof value !== 'number') throw fail(name, 'of type number', value);
  if (!Number.isInteger(value)) throw outOfRange(name, 'an integer', shownNumber(value));
  if (value < min || value > max) {
    throw outOfRange(name, max === Number.MAX_SAFE_INTEGER ? `>= ${min}` : `>= ${min} && <= ${max}`,
      shownNumber(value));
  }
  return value;
}

function uint32(name, value) {
  return integer(name, value, 0, U32_MAX);
}

function count(name, value, min = 0) {
  return integer(name, value, min, Number.MAX_SAFE_INTEGER);
}

function setOpenResult(code) {
  native.setOpenResult(uint32('code', code));
}

function setRegisterResult(code) {
  native.setRegisterResult(uint32('code', code));
}

function notify(source, code, times = 1) {
  return native.notify(uint32('source', source), uint32('code', code), count('count', times));
}

function notifyNull(times = 1) {
  return native.notifyNull(count('count', times));
}

const MAX_BURST_THREADS = 256;

function burst(options) {
  if (options === null || typeof options !== 'object' || Array.isArray(options)) {
    throw fail('options', 'of type object', options);
  }
  const { threads, perThread, source = 8, codes = [7], background = false } = options;
  integer('options.threads', threads, 1, MAX_BURST_THREADS);
  count('options.perThread', perThread);
  uint32('options.source', source);
  if (!Array.isArray(codes)) throw fail('options.codes', 'an instance of Array', codes);
  if (codes.length === 0) throw outOfRange('options.codes.length', '>= 1', '0');
  codes.forEach((code, i) => uint32(`options.codes[${i}]`, code));
  if (typeof background !== 'boolean') throw fail('options.background', 'of type boolean', background);
  return native.burst(threads, perThread, source, codes.slice(), background);
}

function stats() {
  return native.stats();
}

function reset() {
  native.reset();
}

// The simulated interfaces and what they are connected to. Each change
// reports what Windows would, in order, and returns once every callback
// call it made has returned.

const ERRORS = require('../result-names');

// Throws an Error with the Windows code's name as `code` and its number as
// `errno`; `reasons` explains some codes for this call.
function check(result, what, reasons = {}) {
  if (result === 0) return;
  const code = ERRORS[result] || `ERROR_${result}`;
  const why = reasons[result] ? `${reasons[result]} (${code})` : code;
  const err = new Error(`${what}: ${why}`);
  err.code = code;
  err.errno = result;
  throw err;
}

const GUID = /^\{?([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\}?$/i;
const MAX_NAME = 255; // UTF-16 units, WLAN_MAX_NAME_LENGTH less its NUL

function options(name, value, allowed) {
  if (value === undefined) return {};
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw fail(name, 'of type object', value);
  }
  for (const key of Object.keys(value)) {
    if (!allowed.includes(key)) {
      const err = new TypeError(`The property '${name}.${key}' is not an option. ${received(value[key])}` +
        ` (the options are ${allowed.join(', ')})`);
      err.code = 'ERR_INVALID_ARG_TYPE';
      throw err;
    }
  }
  return value;
}

function text(name, value, { empty = false } = {}) {
  if (typeof value !== 'string' || value.includes('\0')) throw fail(name, 'of type string without NUL', value);
  const min = empty ? 0 : 1;
  if (value.length < min || value.length > MAX_NAME) {
    throw outOfRange(`${name}.length`, `>= ${min} && <= ${MAX_NAME}`, String(value.length));
  }
  return value;
}

// An interface: its id (a GUID, lowercase, braces optional) or its name;
// undefined for the first interface.
function resolve(name, value, what) {
  if (value === undefined) return null;
  if (typeof value !== 'string' || value.length === 0) {
    throw fail(name, 'a non-empty string (an interface id or name)', value);
  }
  const id = GUID.exec(value);
  if (id) return id[1].toLowerCase();
  const found = native.findInterface(value);
  if (typeof found !== 'string') check(found, what, { 1168: `no simulated interface named ${JSON.stringify(value)}` });
  return found;
}

function ssidBytes(value) {
  const bytes = typeof value === 'string' ? Buffer.from(value, 'utf8')
    : value instanceof Uint8Array ? Buffer.from(value) : null;
  if (bytes === null) throw fail('options.ssid', 'of type string or an instance of Buffer or Uint8Array', value);
  if (bytes.length < 1 || bytes.length > 32) {
    throw outOfRange('options.ssid', '1 to 32 bytes long', `${bytes.length} bytes`);
  }
  return bytes;
}

function bssidBytes(name, value) {
  if (value instanceof Uint8Array && value.length === 6) return Buffer.from(value);
  if (typeof value === 'string' && /^[0-9a-f]{2}([:-][0-9a-f]{2}){5}$/i.test(value)) {
    return Buffer.from(value.replace(/[:-]/g, ''), 'hex');
  }
  throw fail(name, 'a MAC address (\'02:00:00:00:01:00\') or a Buffer of 6 bytes', value);
}

function addInterface(opts) {
  const { id, name, description = 'Simulated Wi-Fi adapter' } =
    options('options', opts, ['id', 'name', 'description']);
  let guid;
  if (id === undefined) {
    guid = require('crypto').randomUUID();
  } else {
    const match = typeof id === 'string' ? GUID.exec(id) : null;
    if (!match) throw fail('options.id', 'a GUID string (\'5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab\')', id);
    guid = match[1].toLowerCase();
  }
  let alias = name === undefined ? undefined : text('options.name', name);
  if (alias === undefined) {
    // As Windows names further adapters: "Wi-Fi 2", "Wi-Fi 3", ...
    for (let n = 2; alias === undefined; n++) {
      if (typeof native.findInterface(`Wi-Fi ${n}`) !== 'string') alias = `Wi-Fi ${n}`;
    }
  }
  check(native.addInterface(guid, alias, text('options.description', description, { empty: true })),
    'addInterface', { 183: `an interface with the id ${guid} or the name ${JSON.stringify(alias)} exists already` });
  return guid;
}

function removeInterface(id) {
  check(native.removeInterface(resolve('interface', id, 'removeInterface')), 'removeInterface',
    { 1168: 'no such interface' });
}

function connect(opts) {
  if (opts === undefined) throw fail('options', 'of type object', opts);
  const { ssid, bssid, profile, reason = 0, interface: which, failedAttempts = 0 } =
    options('options', opts, ['ssid', 'bssid', 'profile', 'reason', 'interface', 'failedAttempts']);
  const bytes = ssidBytes(ssid);
  const mac = bssid === undefined ? null : bssidBytes('options.bssid', bssid);
  const name = profile === undefined ? null : text('options.profile', profile, { empty: true });
  uint32('options.reason', reason);
  const attempts = attemptCount(failedAttempts);
  const guid = resolve('options.interface', which, 'connect');
  check(native.connect(guid, bytes, mac, name, reason, attempts), 'connect', {
    5023: 'the interface is connected already, or its radio is off',
    1168: 'no such interface',
  });
}

function disconnect(opts) {
  const { reason = 0, interface: which } = options('options', opts, ['reason', 'interface']);
  uint32('options.reason', reason);
  check(native.disconnect(resolve('options.interface', which, 'disconnect'), reason), 'disconnect', {
    5023: 'the interface is not connected',
    1168: 'no such interface',
  });
}

function roam(opts) {
  if (opts === undefined) throw fail('options', 'of type object', opts);
  const { bssid, interface: which, reason = 0 } = options('options', opts, ['bssid', 'interface', 'reason']);
  const mac = bssidBytes('options.bssid', bssid);
  uint32('options.reason', reason);
  check(native.roam(resolve('options.interface', which, 'roam'), mac, reason), 'roam', {
    5023: 'the interface is not connected',
    1168: 'no such interface',
  });
}

function scan(opts) {
  const { failReason = 0, interface: which } = options('options', opts, ['failReason', 'interface']);
  uint32('options.failReason', failReason);
  check(native.scan(resolve('options.interface', which, 'scan'), failReason), 'scan', { 1168: 'no such interface' });
}

function resetState() {
  native.resetState();
}

// What Windows documents beyond connections and scans: the location
// consent, the radio's switches, the service stopping, the handle cap.

// Connection attempts that fail before the outcome: Windows makes a few.
const MAX_FAILED_ATTEMPTS = 64;

function attemptCount(value) {
  return integer('options.failedAttempts', value, 0, MAX_FAILED_ATTEMPTS);
}

function setLocationConsent(given) {
  if (typeof given !== 'boolean') throw fail('given', 'of type boolean', given);
  native.setLocationConsent(given);
}

const NO_HANDLE_LIMIT = U32_MAX;

function setHandleLimit(limit) {
  if (limit !== Infinity) integer('limit', limit, 0, NO_HANDLE_LIMIT - 1);
  native.setHandleLimit(limit === Infinity ? NO_HANDLE_LIMIT : limit);
}

function stopService(opts) {
  const { tell = true } = options('options', opts, ['tell']);
  if (typeof tell !== 'boolean') throw fail('options.tell', 'of type boolean', tell);
  native.stopService(tell);
}

function startService() {
  native.startService();
}

// DOT11_RADIO_STATE: 0 leaves a switch as it is.
const RADIO_STATES = { on: 1, off: 2 };

function radioSwitch(name, value) {
  if (value === undefined) return 0;
  if (!Object.hasOwn(RADIO_STATES, value)) throw fail(name, '"on" or "off"', value);
  return RADIO_STATES[value];
}

function setRadio(opts) {
  if (opts === undefined) throw fail('options', 'of type object', opts);
  const { software, hardware, interface: which } =
    options('options', opts, ['software', 'hardware', 'interface']);
  const soft = radioSwitch('options.software', software);
  const hard = radioSwitch('options.hardware', hardware);
  check(native.setRadio(resolve('options.interface', which, 'setRadio'), soft, hard), 'setRadio',
    { 1168: 'no such interface' });
}

// Replay: JSON lines of raw Native Wifi notifications ({ time, source,
// code, interface, payload }, the payload's bytes in hex), each reported
// to every registration whose source mask takes it, in order and without
// their pauses. A line { service: 'stopped' | 'started' } stops or starts
// the service there.

function replayLines(input) {
  if (typeof input === 'string') {
    return require('fs').readFileSync(input, 'utf8').split(/\r?\n/);
  }
  if (Array.isArray(input)) return input;
  throw fail('input', 'of type string or an instance of Array', input);
}

const SERVICE_CHANGES = { stopped: () => stopService(), started: () => startService() };

// One line, checked: [source, code, guid | null, payload | null], or
// [service change].
function replayEntry(line, at) {
  let entry = line;
  if (typeof line === 'string') {
    try {
      entry = JSON.parse(line);
    } catch (err) {
      throw new SyntaxError(`replay line ${at}: ${err.message}`);
    }
  }
  if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
    throw fail(`replay line ${at}`, 'of type object', entry);
  }
  if (entry.service !== undefined) {
    if (!Object.hasOwn(SERVICE_CHANGES, entry.service)) {
      throw fail(`replay line ${at}: service`, '"stopped" or "started"', entry.service);
    }
    return [SERVICE_CHANGES[entry.service]];
  }
  const { source, code, interface: id = null, payload = '' } = entry;
  uint32(`replay line ${at}: source`, source);
  uint32(`replay line ${at}: code`, code);
  const match = typeof id === 'string' ? GUID.exec(id) : null;
  if (id !== null && match === null) throw fail(`replay line ${at}: interface`, 'a GUID string or null', id);
  if (typeof payload !== 'string' || !/^(?:[0-9a-f]{2})*$/i.test(payload)) {
    throw fail(`replay line ${at}: payload`, 'a string of hex digit pairs', payload);
  }
  return [source, code, match === null ? null : match[1].toLowerCase(),
    payload === '' ? null : Buffer.from(payload, 'hex')];
}

function replay(input, opts) {
  const { interface: which } = options('options', opts, ['interface']);
  const entries = [];
  replayLines(input).forEach((line, i) => {
    if (typeof line === 'string' && line.trim() === '') return;
    entries.push(replayEntry(line, i + 1));
  });
  // Every line is checked before the first is reported: a bad one reports
  // nothing.
  if (which !== undefined) {
    const guid = resolve('options.interface', which, 'replay');
    for (const entry of entries) if (entry.length > 1) entry[2] = guid;
  }
  let calls = 0;
  for (const [source, code, guid, payload] of entries) {
    if (typeof source === 'function') source();
    else calls += native.replayRecord(source, code, guid, payload);
  }
  return calls;
}

// settle() waits, a turn at a time, until no call is queued and not yet
// made: the first module's count comes from the module itself, through the
// controller; the watcher keeps a function here that returns its own.
const PENDING = Symbol.for('wlan-watch.pending');
if (!Array.isArray(globalThis[PENDING])) globalThis[PENDING] = [];

async function settle() {
  const pending = globalThis[PENDING];
  do {
    await new Promise(setImmediate);
  } while (native.queuedCalls(modulePath) > 0 || pending.some((count) => count() > 0));
}

// Literal assignments, so that ES modules can import them by name.
exports.setOpenResult = setOpenResult;
exports.setRegisterResult = setRegisterResult;
exports.notify = notify;
exports.notifyNull = notifyNull;
exports.burst = burst;
exports.stats = stats;
exports.reset = reset;
exports.addInterface = addInterface;
exports.removeInterface = removeInterface;
exports.connect = connect;
exports.disconnect = disconnect;
exports.roam = roam;
exports.scan = scan;
exports.resetState = resetState;
exports.settle = settle;
exports.setLocationConsent = setLocationConsent;
exports.setHandleLimit = setHandleLimit;
exports.stopService = stopService;
exports.startService = startService;
exports.setRadio = setRadio;
exports.replay = replay;
