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
/**
 * The service restarts: every registration is told, as by `stopService()`;
 * then results back to 0, consent given, no handle limit, the default
 * interface alone, counters to 0, and the service started again.
 */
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
  /** A WLAN_REASON_CODE: 0 (the default) connects, anything else fails the connection. */
  reason?: number;
  /**
   * Attempts that fail before the outcome, an integer from 0 (the default)
   * to 64: each an MSM associating and an ACM connection_attempt_fail.
   */
  failedAttempts?: number;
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
  /**
   * A WLAN_REASON_CODE for roaming_end: 0 (the default) roams, anything else
   * fails the roam, and the connection is lost.
   */
  reason?: number;
  interface?: InterfaceName;
}

export type RadioSwitch = 'on' | 'off';

export interface RadioOptions {
  /** The software switch (airplane mode, the Wi-Fi toggle); as it is by default. */
  software?: RadioSwitch;
  /** The hardware switch; as it is by default. */
  hardware?: RadioSwitch;
  interface?: InterfaceName;
}

/**
 * One raw Native Wifi notification as recorded (a JSON line), or a change
 * of the service.
 */
export type ReplayLine =
  | {
      /** Milliseconds since 1970; not used by the replay, which keeps no pauses. */
      time?: number;
      /** NotificationSource: 8 ACM, 16 MSM, ... */
      source: number;
      /** NotificationCode. */
      code: number;
      /** The interface's GUID; null or left out: the zero GUID. */
      interface?: string | null;
      /** The payload's bytes in hex; none by default. */
      payload?: string;
    }
  | { time?: number; service: 'stopped' | 'started' };

export interface ReplayOptions {
  /** Every notification for this simulated interface instead of the one recorded. */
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
/**
 * ACM connection_start; for each failed attempt MSM associating and ACM
 * connection_attempt_fail; MSM associating, associated, connected (on
 * success); ACM connection_complete.
 */
export function connect(options: ConnectOptions): void;
/** MSM disconnected, ACM disconnected, with the connection's network. */
export function disconnect(options?: DisconnectOptions): void;
/** MSM roaming_start, roaming_end; after a failed roam MSM and ACM disconnected. */
export function roam(options: RoamOptions): void;
/**
 * MSM radio_state_change with WLAN_PHY_RADIO_STATE when a switch changes;
 * when the radio is now off and was connected, MSM and ACM disconnected. A
 * connect while the radio is off throws `ERROR_INVALID_STATE`.
 */
export function setRadio(options: RadioOptions): void;
/**
 * Location consent (Windows 11 24H2 and later), given by default. While it
 * is not, a registration whose mask has the MSM source and a query of the
 * current connection fail with ERROR_ACCESS_DENIED (5); ACM registrations
 * work as before.
 */
export function setLocationConsent(given: boolean): void;
/**
 * At most `limit` client handles open at once; the open past them fails with
 * ERROR_REMOTE_SESSION_LIMIT_EXCEEDED (1220). `Infinity` (the default) lifts it.
 */
export function setHandleLimit(limit: number): void;
/**
 * The Wireless LAN service stops: every registration is told at once (its
 * callback gets one record of the stand-in's own source 0x80000000), then
 * every handle is dropped. Until `startService()`, an open fails with
 * ERROR_SERVICE_NOT_ACTIVE (1062) and calls on old handles with
 * RPC_S_SERVER_UNAVAILABLE (1722); afterwards with ERROR_INVALID_HANDLE (6).
 * With `tell: false` no registration is told, as on Windows: clients learn
 * it from their next call.
 */
export function stopService(options?: { tell?: boolean }): void;
export function startService(): void;
/**
 * Feeds recorded notifications (a file of JSON lines, or the lines) through
 * the simulated service, in order and without their pauses, each to the
 * registrations whose source mask takes it. Every line is checked first: a
 * bad one throws (naming its line) and nothing is reported. Returns the
 * number of callback calls made.
 */
export function replay(input: string | ReadonlyArray<string | ReplayLine>, options?: ReplayOptions): number;
/** ACM scan_complete, or scan_fail with `failReason`. */
export function scan(options?: ScanOptions): void;
/**
 * Back to the one default interface, disconnected with its radio on, the
 * open and register results to 0, consent given and no handle limit. Unlike
 * `reset()`, handles and registrations stay (a listener installed once goes
 * on receiving), and a stopped service stays stopped.
 */
export function resetState(): void;
/**
 * Resolves once every record of every notification so far has reached
 * every listener in this thread.
 */
export function settle(): Promise<void>;
