'use strict';
// Windows' names of the system error codes (System Error Codes, and RPC's
// for a service that went away) that the Native Wifi calls and the
// simulated service's controls return most: the watcher's errors and the
// simulator's say them by name.
module.exports = Object.freeze({
  5: 'ERROR_ACCESS_DENIED',
  6: 'ERROR_INVALID_HANDLE',
  8: 'ERROR_NOT_ENOUGH_MEMORY',
  50: 'ERROR_NOT_SUPPORTED',
  87: 'ERROR_INVALID_PARAMETER',
  120: 'ERROR_CALL_NOT_IMPLEMENTED',
  126: 'ERROR_MOD_NOT_FOUND',
  183: 'ERROR_ALREADY_EXISTS',
  1062: 'ERROR_SERVICE_NOT_ACTIVE',
  1168: 'ERROR_NOT_FOUND',
  1220: 'ERROR_REMOTE_SESSION_LIMIT_EXCEEDED',
  1722: 'RPC_S_SERVER_UNAVAILABLE',
  1753: 'EPT_S_NOT_REGISTERED',
  5023: 'ERROR_INVALID_STATE',
});
