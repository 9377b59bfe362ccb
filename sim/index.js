'use strict';
// Controller of the simulated Wi-Fi service that stands in for the Native
// Wifi library where the system has none. Loading it starts the service.
// Taken from the folder the module is loaded from (../binding.js).
const native = require('../binding').loadController();

const U32_MAX = 0xffffffff;

function describe(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  if (typeof value === 'string') return `the string ${JSON.stringify(value)}`;
  if (typeof value === 'number' || typeof value === 'bigint' || typeof value === 'boolean') {
    return `${typeof value} ${String(value)}`;
  }
  return typeof value;
}

function fail(name, must, value) {
  return new TypeError(`${name} must be ${must}, got ${describe(value)}`);
}

function uint32(name, value) {
  if (!Number.isInteger(value) || value < 0 || value > U32_MAX) {
    throw fail(name, `an integer from 0 to ${U32_MAX}`, value);
  }
  return value;
}

function count(name, value, min = 0) {
  if (!Number.isSafeInteger(value) || value < min) {
    throw fail(name, `an integer of at least ${min}`, value);
  }
  return value;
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
    throw fail('options', 'an object', options);
  }
  const { threads, perThread, source = 8, codes = [7], background = false } = options;
  if (!Number.isInteger(threads) || threads < 1 || threads > MAX_BURST_THREADS) {
    throw fail('options.threads', `an integer from 1 to ${MAX_BURST_THREADS}`, threads);
  }
  count('options.perThread', perThread);
  uint32('options.source', source);
  if (!Array.isArray(codes) || codes.length === 0) {
    throw fail('options.codes', 'a non-empty array of integers from 0 to 4294967295', codes);
  }
  codes.forEach((code, i) => uint32(`options.codes[${i}]`, code));
  if (typeof background !== 'boolean') throw fail('options.background', 'a boolean', background);
  return native.burst(threads, perThread, source, codes.slice(), background);
}

function stats() {
  return native.stats();
}

function reset() {
  native.reset();
}

// Literal assignments, so that ES modules can import them by name.
exports.setOpenResult = setOpenResult;
exports.setRegisterResult = setRegisterResult;
exports.notify = notify;
exports.notifyNull = notifyNull;
exports.burst = burst;
exports.stats = stats;
exports.reset = reset;
