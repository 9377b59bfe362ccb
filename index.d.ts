/** What the Wi-Fi service reported. */
export type WlanEventCode =
  | 'wlan_notification_acm_scan_complete'
  | 'wlan_notification_acm_connection_complete'
  | 'wlan_notification_acm_disconnected';

/** The listener's second argument: a notification. A plain object. */
export interface WlanEvent {
  type: 'wlan';
  code: WlanEventCode;
}

/**
 * The listener's only argument when the Wi-Fi client session could not be
 * opened or registered. A plain object, not an `Error`; "rigister" is the
 * interface's spelling.
 */
export interface WlanError {
  message: 'wlan open handle error' | 'wlan rigister notification error';
}

/**
 * What the listener is called with: the error record alone, or `null` and
 * the event record. On an error the event parameter is `undefined`.
 *
 * Both tuples have two places so that an `(error, event) =>` listener gets
 * `event: WlanEvent` once `error` is checked: TypeScript narrows parameters
 * of a union-of-tuples rest type, but types the optional second place of a
 * one-element tuple as required and then rejects the listener.
 */
export type WlanListenerArgs = [error: WlanError, event: undefined] | [error: null, event: WlanEvent];

/**
 * Called on the JavaScript thread, error-first, with `this` set to an empty
 * object of its own.
 */
export type WlanListener = (this: object, ...args: WlanListenerArgs) => void;

/**
 * Installs `listener` as the process's one listener, replacing the previous
 * one, and opens a further Wi-Fi client session for it. The first argument
 * is not read. Throws "Callback must be a function" when `listener` is not
 * a function. While a listener is installed the event loop stays alive.
 */
export function addEventListener(ignored: unknown, listener: WlanListener): void;
// A listener written with both parameters annotated, in Node's callback
// style: `event` is declared present, and is `undefined` on an error.
export function addEventListener(
  ignored: unknown,
  listener: (this: object, error: WlanError | null, event: WlanEvent) => void,
): void;
// A listener of one parameter (or none) is not assignable to the union rest
// type above, so it gets a signature of its own.
export function addEventListener(ignored: unknown, listener: (this: object, error: WlanError | null) => void): void;
