// wlan-watch/watch: watchers with the adapter and the network in every
// record. Self-contained: no Node.js types are needed. `ssidBytes` is a
// Buffer at run time, typed as the Uint8Array it extends.

/** The adapter a record is about. */
export interface WlanInterfaceRef {
  /** The interface's GUID, lowercase, without braces. */
  id: string;
  /** Its alias, such as "Wi-Fi" (Windows) or "wlan0" (Linux). */
  name: string | null;
  description: string | null;
}

/** Why: Windows' WLAN_REASON_CODE, or an IEEE 802.11 reason or status code. */
export type WlanReason =
  | { code: number; text: string | null; space: 'wlan'; byPeer: null }
  | {
      code: number;
      text: string | null;
      space: 'ieee80211';
      /** Sent by the access point rather than decided locally. */
      byPeer: boolean;
    };

interface RecordBase {
  type: 'wlan';
  interface: WlanInterfaceRef;
  /** The SSID as text when its bytes are valid UTF-8. */
  ssid: string | null;
  /** The SSID's bytes (a Buffer). */
  ssidBytes: Uint8Array | null;
  /** "02:00:00:00:01:00"; null where the OS withholds it. */
  bssid: string | null;
  profile: string | null;
  reason: WlanReason | null;
  /** When the OS thread received the notification, in ms since the epoch. */
  time: number;
}

interface NoNetwork {
  ssid: null;
  ssidBytes: null;
  bssid: null;
  profile: null;
}

export interface WlanScanCompleteRecord extends Omit<RecordBase, keyof NoNetwork>, NoNetwork {
  kind: 'scan-complete';
  code: 'wlan_notification_acm_scan_complete';
  reason: null;
}
export interface WlanScanFailedRecord extends Omit<RecordBase, keyof NoNetwork>, NoNetwork {
  kind: 'scan-failed';
  code: 'wlan_notification_acm_scan_fail';
}
export interface WlanConnectedRecord extends RecordBase {
  kind: 'connected';
  code: 'wlan_notification_acm_connection_complete';
  /** The attempts that failed before this outcome; null where the OS does not say. */
  attempts: number | null;
}
/** One per connection that failed, at its end (failed attempts on the way are counted in `attempts`). */
export interface WlanConnectFailedRecord extends RecordBase {
  kind: 'connect-failed';
  code: 'wlan_notification_acm_connection_complete';
  /** The attempts that failed before this outcome; null where the OS does not say. */
  attempts: number | null;
}
export interface WlanDisconnectedRecord extends RecordBase {
  kind: 'disconnected';
  code: 'wlan_notification_acm_disconnected';
}
export interface WlanInterfaceAddedRecord extends Omit<RecordBase, keyof NoNetwork>, NoNetwork {
  kind: 'interface-added';
  code: 'wlan_notification_acm_interface_arrival';
  reason: null;
}
export interface WlanInterfaceRemovedRecord extends Omit<RecordBase, keyof NoNetwork>, NoNetwork {
  kind: 'interface-removed';
  code: 'wlan_notification_acm_interface_removal';
  reason: null;
}
/** A roam that succeeded; a failed one makes none (the disconnection after it is a record). */
export interface WlanRoamedRecord extends RecordBase {
  kind: 'roamed';
  code: 'wlan_notification_msm_roaming_end';
}
/** A switch of the adapter's radio: `'off'` when either switch is off. */
export interface WlanRadioSwitches {
  /** The software switch (airplane mode, the Wi-Fi toggle); null where unknown. */
  software: 'on' | 'off' | null;
  /** The hardware switch; null where unknown. */
  hardware: 'on' | 'off' | null;
}
export interface WlanRadioRecord extends Omit<RecordBase, keyof NoNetwork>, NoNetwork {
  kind: 'radio';
  code: 'wlan_notification_msm_radio_state_change';
  reason: null;
  radio: WlanRadioSwitches;
}

/** Every record, discriminated on `kind`. */
export type WlanRecord =
  | WlanScanCompleteRecord
  | WlanScanFailedRecord
  | WlanConnectedRecord
  | WlanConnectFailedRecord
  | WlanDisconnectedRecord
  | WlanInterfaceAddedRecord
  | WlanInterfaceRemovedRecord
  | WlanRoamedRecord
  | WlanRadioRecord;

export type WlanRecordKind = WlanRecord['kind'];

/** The record of one kind. */
export type WlanRecordOf<K extends WlanRecordKind> = Extract<WlanRecord, { kind: K }>;

/** An 'error' event's error, or what interfaces() rejects with. */
export interface WlanWatchError extends Error {
  code:
    | 'WLAN_WATCH_OPEN_FAILED'
    | 'WLAN_WATCH_REGISTER_FAILED'
    | 'WLAN_WATCH_QUERY_FAILED'
    | 'WLAN_WATCH_NO_INTERFACE'
    | 'WLAN_WATCH_SESSION_LOST';
  /** The OS's own number (a Win32 error code). */
  errno: number;
  /** The call that failed, e.g. "WlanOpenHandle". */
  syscall: string;
}

/**
 * 'overflow': records this watcher lost because its thread's queue was full
 * (65,536 events wait per thread at most; the async iterator's buffer holds
 * as many). Emitted after the records that came before the loss; 'change' is
 * never emitted for a lost one. Call interfaces() to learn the state anew.
 */
export interface WlanOverflow {
  dropped: number;
}

/**
 * 'warning', once, after the watcher started: the OS withholds part of
 * what it reports, and the watcher goes on without it. `code`
 * 'WLAN_WATCH_LOCATION_DENIED': without location consent (Windows 11 24H2
 * and later) no access point is reported (`bssid` null) nor a
 * disconnection's reason (`reason` null); the message names the setting.
 */
export interface WlanWatchLocationWarning extends Error {
  code: 'WLAN_WATCH_LOCATION_DENIED';
  /** ERROR_ACCESS_DENIED, what Windows answered. */
  errno: 5;
}
/**
 * 'warning', once per process (to the first watcher with a 'warning'
 * listener): on Linux /dev/rfkill cannot be opened, so no `radio` record
 * comes; every other record does.
 */
export interface WlanWatchRadioWarning extends Error {
  code: 'WLAN_WATCH_RADIO_UNAVAILABLE';
  /** The open's errno: ENOENT (2) without rfkill, EACCES (13) where this user may not read it. */
  errno: number;
  syscall: 'open';
  path: '/dev/rfkill';
}
export type WlanWatchWarning = WlanWatchLocationWarning | WlanWatchRadioWarning;

/** A watcher's events and their arguments. */
export type WlanWatcherEvents = {
  /** The adapters' state, read once the registration is in place (listen in the tick of watch()). */
  ready: [interfaces: WlanInterface[]];
  change: [record: WlanRecord];
  overflow: [info: WlanOverflow];
  warning: [warning: WlanWatchWarning];
  error: [error: WlanWatchError];
  close: [];
} & { [K in WlanRecordKind]: [record: WlanRecordOf<K>] };

export type WlanWatcherEvent = keyof WlanWatcherEvents;

/** What an AbortSignal offers that the watcher uses; at run time it must be an AbortSignal. */
export interface WatchAbortSignal {
  readonly aborted: boolean;
  readonly reason?: unknown;
  addEventListener(type: 'abort', listener: () => void, options?: { once?: boolean }): void;
  removeEventListener(type: 'abort', listener: () => void): void;
}

export interface WatchOptions {
  /** Keep the event loop alive while open (default true). */
  persistent?: boolean;
  /** Closes the watcher when aborted. */
  signal?: WatchAbortSignal;
  /** Only this adapter's records: its id or its name (Windows: any case; Linux: exact). */
  interface?: string;
  /** With a name in `interface`: wait for an adapter of that name to arrive instead of an error (default false). */
  waitForInterface?: boolean;
  /** As EventEmitter's option: a listener's rejected promise goes to 'error' (default: events.captureRejections). */
  captureRejections?: boolean;
  /** Drop a notification identical to the previous one (default true; Windows' bIgnoreDuplicate). */
  ignoreDuplicates?: boolean;
}

type Listener<E extends WlanWatcherEvent> = (...args: WlanWatcherEvents[E]) => void;

/** An EventEmitter of records, modelled on fs.watch()'s FSWatcher. */
export interface WlanWatcher extends AsyncIterable<WlanRecord> {
  addListener<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  on<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  once<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  prependListener<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  prependOnceListener<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  removeListener<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  off<E extends WlanWatcherEvent>(event: E, listener: Listener<E>): this;
  removeAllListeners(event?: WlanWatcherEvent): this;
  emit<E extends WlanWatcherEvent>(event: E, ...args: WlanWatcherEvents[E]): boolean;
  listenerCount(event: WlanWatcherEvent): number;
  listeners<E extends WlanWatcherEvent>(event: E): Listener<E>[];
  rawListeners<E extends WlanWatcherEvent>(event: E): Listener<E>[];
  eventNames(): WlanWatcherEvent[];
  setMaxListeners(n: number): this;
  getMaxListeners(): number;

  /** Idempotent; no listener is called after it returns. 'close' follows. */
  close(): void;
  ref(): this;
  unref(): this;
  /** Records until close; an abort rejects with an AbortError; leaving the loop early closes the watcher. */
  [Symbol.asyncIterator](): AsyncIterator<WlanRecord, undefined>;
}

export type WlanInterfaceState =
  | 'not_ready'
  | 'connected'
  | 'ad_hoc_network_formed'
  | 'disconnecting'
  | 'disconnected'
  | 'associating'
  | 'discovering'
  | 'authenticating'
  /** A state this version does not know (a newer Windows'). */
  | 'unknown';

/** An adapter as it is now. */
export interface WlanInterface {
  id: string;
  name: string | null;
  description: string | null;
  state: WlanInterfaceState;
  /** The current connection's; null when not connected. */
  ssid: string | null;
  ssidBytes: Uint8Array | null;
  bssid: string | null;
  profile: string | null;
  /**
   * The radio's switches: Windows' wlan_intf_opcode_radio_state, Linux's
   * rfkill switches of the interface's phy; null where they cannot be read.
   */
  radio: WlanRadioSwitches | null;
  /**
   * Present when Windows withholds the connection's network from this app:
   * 'location' without location consent (ssid, bssid and profile are then
   * null though connected).
   */
  withheld?: 'location';
}

/** A new watcher; any number may be open, in any thread. */
export function watch(options?: WatchOptions): WlanWatcher;

/** The adapters as they are now; the system calls run off the JavaScript thread. */
export function interfaces(): Promise<WlanInterface[]>;
