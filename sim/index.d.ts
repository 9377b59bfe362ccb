// The controller of the simulated Wi-Fi service; loading it starts the
// service. Codes and sources are integers from 0 to 4294967295 and counts
// integers of at least 0; a value outside that throws a RangeError
// (ERR_OUT_OF_RANGE) at run time, which these types cannot express.

/**
 * `Codes` is what a `codes` list is inferred as: a literal `[]`, which
 * throws at run time, is refused; any `number[]` is taken, since its length
 * is not known until then.
 */
export interface BurstOptions<Codes extends readonly number[] = readonly number[]> {
  /** Service threads to start: an integer from 1 to 256. */
  threads: number;
  /** Callback calls each thread makes to every registration. */
  perThread: number;
  /** Notification source of every record (default 8, auto-configuration). */
  source?: number;
  /** Notification codes the threads cycle through (default `[7]`); at least one. */
  codes?: Codes & (Codes extends readonly [] ? never : unknown);
  /** Return at once and let the threads run on by themselves. */
  background?: boolean;
}

export interface BurstResult {
  calls: number;
  nsPerCall: number;
}

export interface ServiceStats {
  /** Client handles opened. */
  openHandles: number;
  /** Registrations standing. */
  registrations: number;
  /**
   * Callback calls made so far, by every call including bursts still
   * running in the background (each counted once it has returned).
   */
  callbacks: number;
}

/** Every later open returns `code` (0, the default, is success). */
export function setOpenResult(code: number): void;
/** Every later registration returns `code` (0, the default, is success). */
export function setRegisterResult(code: number): void;
/**
 * Reports a record with that source and code `count` times to every
 * registration, from the service's threads. Returns the number of callback
 * calls, once all of them have returned.
 */
export function notify(source: number, code: number, count?: number): number;
/** Like `notify`, with a null record pointer. */
export function notifyNull(count?: number): number;
/** Returns at once; the threads run on by themselves. */
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C> & { background: true },
): undefined;
/**
 * Returns once every thread has made all its calls. Where a thread cannot
 * be started, no call is made and it throws an Error with the code
 * `ERROR_NOT_ENOUGH_MEMORY` (as every overload does).
 */
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C> & { background?: false },
): BurstResult;
export function burst<const C extends readonly number[] = readonly number[]>(
  options: BurstOptions<C>,
): BurstResult | undefined;
/** Handles opened, registrations standing and callback calls made so far. */
export function stats(): ServiceStats;
/** Results back to 0, all handles and registrations dropped, counters to 0. */
export function reset(): void;

/**
 * A simulated interface: its id (a GUID such as
 * "5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab", lowercase, braces optional) or
 * its name ("Wi-Fi"). Where it is left out: the first interface.
 */
export type InterfaceName = string;

export interface AddInterfaceOptions {
  /** A GUID; a random one by default. */
  id?: string;
  /** The alias; "Wi-Fi 2", "Wi-Fi 3", ... by default. */
  name?: string;
  /** Default "Simulated Wi-Fi adapter". */
  description?: string;
}

export interface ConnectOptions {
  /** 1 to 32 bytes; a string is taken as UTF-8. */
  ssid: string | Uint8Array;
  /** "02:00:00:00:01:00" (the default) or 6 bytes. */
  bssid?: string | Uint8Array;
  /** The profile name; none by default. */
  profile?: string;
  /** A WLAN_REASON_CODE: 0 (the default) connects, anything else fails the attempt. */
  reason?: number;
  interface?: InterfaceName;
}

export interface DisconnectOptions {
  /** A WLAN_REASON_CODE, default 0. */
  reason?: number;
  interface?: InterfaceName;
}

export interface RoamOptions {
  /** The new access point: "02:00:00:00:02:00" or 6 bytes. */
  bssid: string | Uint8Array;
  interface?: InterfaceName;
}

export interface ScanOptions {
  interface?: InterfaceName;
  /** A WLAN_REASON_CODE: when not 0 the scan fails with it. */
  failReason?: number;
}

/**
 * What the changes below throw when the service refuses one (arguments of
 * the wrong type throw a TypeError, ERR_INVALID_ARG_TYPE, and out of range a
 * RangeError, ERR_OUT_OF_RANGE, as Node's own functions do).
 */
export interface SimError extends Error {
  code: 'ERROR_NOT_FOUND' | 'ERROR_INVALID_STATE' | 'ERROR_ALREADY_EXISTS' | 'ERROR_INVALID_PARAMETER' |
    'ERROR_NOT_ENOUGH_MEMORY' | `ERROR_${number}`;
  /** The Windows error number. */
  errno: number;
}

/**
 * Each change reports what Windows would, in Windows' order, to the
 * registrations whose source mask takes it, and returns once every callback
 * call it made has returned; the listener calls follow on later turns
 * (await `settle()`).
 */
/** Adds an interface (ACM interface_arrival); returns its id. */
export function addInterface(options?: AddInterfaceOptions): string;
/** Removes one (a connected one is disconnected first; then ACM interface_removal). */
export function removeInterface(id?: InterfaceName): void;
/** ACM connection_start, MSM associating, associated, connected, ACM connection_complete. */
export function connect(options: ConnectOptions): void;
/** MSM disconnected, ACM disconnected, with the connection's network. */
export function disconnect(options?: DisconnectOptions): void;
/** MSM roaming_start, roaming_end. */
export function roam(options: RoamOptions): void;
/** ACM scan_complete, or scan_fail with `failReason`. */
export function scan(options?: ScanOptions): void;
/**
 * Back to the one default interface, disconnected, and the open and
 * register results to 0. Unlike `reset()`, handles and registrations stay:
 * a listener installed once goes on receiving.
 */
export function resetState(): void;
/**
 * Resolves once every record of every notification so far has reached
 * every listener in this thread.
 */
export function settle(): Promise<void>;
