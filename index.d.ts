/** What the Wi-Fi service reported. */
export type WlanEventCode =
  | 'wlan_notification_acm_scan_complete'
  | 'wlan_notification_acm_connection_complete'
  | 'wlan_notification_acm_disconnected';

export interface WlanEvent {
  type: 'wlan';
  code: WlanEventCode;
}

/** The Wi-Fi client session could not be opened or registered. */
export interface WlanError {
  message: 'wlan open handle error' | 'wlan rigister notification error';
}

/**
 * Called on the JavaScript thread, error-first: with the error record alone,
 * or with `null` and the event record.
 */
export interface WlanListener {
  (error: WlanError): void;
  (error: null, event: WlanEvent): void;
}

/**
 * Installs `listener` as the process's one listener, replacing the previous
 * one, and opens a further Wi-Fi client session for it. The first argument
 * is not read. Throws "Callback must be a function" when `listener` is not
 * a function. While a listener is installed the event loop stays alive.
 */
export function addEventListener(ignored: unknown, listener: WlanListener): void;
