/* How the stand-in tells its clients that its service stopped. Windows sends
 * no such notification: there a client learns it from the next call on its
 * handle, which fails (RPC_S_SERVER_UNAVAILABLE or EPT_S_NOT_REGISTERED
 * while the service is down, ERROR_INVALID_HANDLE once it is back: inferred,
 * not documented). The simulated service knows at once, and says so to
 * every registration, whatever its source mask, before it drops them: a
 * record with this source, which no Windows source uses (their bits are
 * within L2_NOTIFICATION_SOURCE_ALL, 0xFFFF), no interface and no payload.
 * Included by the stand-in and the watcher, on every OS. */
#ifndef WLAN_WATCH_STANDIN_SERVICE_H
#define WLAN_WATCH_STANDIN_SERVICE_H

#define WLAN_STANDIN_NOTIFICATION_SOURCE_SERVICE 0x80000000u
#define WLAN_STANDIN_SERVICE_STOPPED 1u

#endif
