/* Control of the simulated Wi-Fi service behind our Native Wifi stand-in.
 * Used by the controller add-on (sim/) and by test and benchmark add-ons. */
#ifndef WLAN_WATCH_WLANSIM_H
#define WLAN_WATCH_WLANSIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#ifdef WLANSIM_BUILDING
#define WLANSIM_API __declspec(dllexport)
#else
#define WLANSIM_API __declspec(dllimport)
#endif
#else
#define WLANSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the service: until then WlanOpenHandle reports it as not active. */
WLANSIM_API void WlanSimStart(void);
WLANSIM_API void WlanSimSetOpenResult(uint32_t code);
WLANSIM_API void WlanSimSetRegisterResult(uint32_t code);

/* Reports one record (or a null record pointer) `count` times to every
 * registration from the service's threads; returns the number of callback
 * calls once all of them have returned. */
WLANSIM_API uint64_t WlanSimNotify(int withRecord, uint32_t source, uint32_t code, uint64_t count);

/* Laid out as Windows' GUID. */
typedef struct WlanSimGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} WlanSimGuid;

/* Reports one record with that interface and `size` bytes of payload (may
 * be 0) to every registration whose source mask takes it, honouring
 * bIgnoreDuplicate; returns the number of callback calls once all have
 * returned. `guid` may be null: the zero GUID. */
WLANSIM_API uint64_t WlanSimNotifyRecord(uint32_t source, uint32_t code, const WlanSimGuid* guid,
                                         const void* data, uint32_t size);

/* The simulated interfaces and what they are connected to. The service
 * starts with one: {5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab}, alias "Wi-Fi",
 * description "Simulated Wi-Fi adapter", disconnected. Each call below
 * reports what Windows would for that change, in Windows' order, to every
 * registration whose source mask takes it, and returns once every callback
 * call it made has returned; one such call at a time. A null `guid` means
 * the first interface. They return ERROR_SUCCESS, ERROR_NOT_FOUND (no such
 * interface), ERROR_INVALID_STATE (e.g. disconnect while disconnected),
 * ERROR_ALREADY_EXISTS (an interface with that GUID or name),
 * ERROR_INVALID_PARAMETER or ERROR_NOT_ENOUGH_MEMORY. Never from inside a
 * callback. */

/* ACM interface_arrival. `name` (the alias) and `description` are UTF-8. */
WLANSIM_API uint32_t WlanSimAddInterface(const WlanSimGuid* guid, const char* name,
                                         const char* description);
/* ACM interface_removal; a connected interface is disconnected first. */
WLANSIM_API uint32_t WlanSimRemoveInterface(const WlanSimGuid* guid);
/* The GUID of the interface with that alias. */
WLANSIM_API uint32_t WlanSimFindInterface(const char* name, WlanSimGuid* guid);

typedef struct WlanSimConnectOptions {
  const WlanSimGuid* guid;
  const uint8_t* ssid; /* 1 to 32 bytes */
  uint32_t ssidLength;
  uint8_t bssid[6];
  int hasBssid;            /* 0: 02:00:00:00:01:00 */
  const char* profile;     /* UTF-8, may be null: no profile name */
  uint32_t reason;         /* WLAN_REASON_CODE: 0 connects, anything else fails */
  uint32_t failedAttempts; /* attempts that fail before the outcome */
} WlanSimConnectOptions;

/* ACM connection_start; for each failed attempt MSM associating and ACM
 * connection_attempt_fail; MSM associating; on success MSM associated and
 * connected; then ACM connection_complete with `reason`. ERROR_INVALID_STATE
 * while connected or while the radio is off. */
WLANSIM_API uint32_t WlanSimConnect(const WlanSimConnectOptions* options);
/* MSM disconnected, ACM disconnected, with the connection's network. */
WLANSIM_API uint32_t WlanSimDisconnect(const WlanSimGuid* guid, uint32_t reason);
/* MSM roaming_start (the old BSSID), roaming_end (the new one). */
WLANSIM_API uint32_t WlanSimRoam(const WlanSimGuid* guid, const uint8_t bssid[6]);
/* Likewise with `reason` in roaming_end: when it is not 0 the roam fails,
 * and MSM and ACM disconnected follow. */
WLANSIM_API uint32_t WlanSimRoamWithReason(const WlanSimGuid* guid, const uint8_t bssid[6],
                                           uint32_t reason);
/* The radio's software and hardware switches (DOT11_RADIO_STATE: 1 on, 2
 * off, 0 as it is): MSM radio_state_change when either changes, then, when
 * the radio is now off and was connected, MSM and ACM disconnected. */
WLANSIM_API uint32_t WlanSimSetRadio(const WlanSimGuid* guid, uint32_t software, uint32_t hardware);

/* Location consent (Windows 11 24H2 and later), given by default: while it
 * is not, a registration whose mask has the MSM source and a query of the
 * current connection return ERROR_ACCESS_DENIED. */
WLANSIM_API void WlanSimSetLocationConsent(int given);
/* At most `limit` client handles open at once; the open past them returns
 * ERROR_REMOTE_SESSION_LIMIT_EXCEEDED. 0xFFFFFFFF (the default): no limit. */
WLANSIM_API void WlanSimSetHandleLimit(uint32_t limit);
/* The service stops: every registration's callback is called once with a
 * record of source WLAN_STANDIN_NOTIFICATION_SOURCE_SERVICE
 * (standin_service.h), then every handle is dropped. Until
 * WlanSimStartService, an open returns ERROR_SERVICE_NOT_ACTIVE and a call
 * on an old handle RPC_S_SERVER_UNAVAILABLE; afterwards ERROR_INVALID_HANDLE.
 * Returns once every callback call it made has returned. */
WLANSIM_API void WlanSimStopService(void);
/* As WlanSimStopService, but no registration is told, as Windows tells
 * none: its clients learn it from their next call. */
WLANSIM_API void WlanSimStopServiceUntold(void);
WLANSIM_API void WlanSimStartService(void);
/* ACM scan_complete, or scan_fail with `failReason` when it is not 0. */
WLANSIM_API uint32_t WlanSimScan(const WlanSimGuid* guid, uint32_t failReason);
/* Back to the one default interface, disconnected with its radio on, the
 * open and register results to 0, consent given and no handle limit;
 * handles, registrations, counters and whether the service runs stay. */
WLANSIM_API void WlanSimResetState(void);

typedef struct WlanSimBurstOptions {
  uint32_t threads;
  uint64_t perThread;
  uint32_t source;
  const uint32_t* codes;
  size_t codeCount;
  int background;
  /* When non-zero, each thread makes its i-th round of calls no earlier
   * than i * intervalNs after the start. */
  uint64_t intervalNs;
  /* When set, receives threads * perThread steady-clock readings in
   * nanoseconds (CLOCK_MONOTONIC on Linux, the clock of Node's
   * process.hrtime), taken just before each round of calls; round i of
   * thread t at [t * perThread + i]. With `background` it must stay valid
   * until the last of those calls has been made. */
  uint64_t* callTimes;
} WlanSimBurstOptions;

typedef struct WlanSimBurstResult {
  uint64_t calls;
  double nsPerCall;
  /* ERROR_NOT_ENOUGH_MEMORY when a thread could not be started: then no
   * call was made. */
  uint32_t error;
} WlanSimBurstResult;

/* `threads` new threads each call every registration's callback `perThread`
 * times, cycling through the codes. Returns once all have returned, unless
 * `background` is set: then at once, with nothing counted. Pacing and call
 * times let a caller measure what happens after each call (latency). */
WLANSIM_API WlanSimBurstResult WlanSimBurst(const WlanSimBurstOptions* options);

typedef struct WlanSimStats {
  uint64_t openHandles;
  uint64_t registrations;
  uint64_t callbacks;
} WlanSimStats;

WLANSIM_API WlanSimStats WlanSimGetStats(void);

/* The service restarts: stopped as by WlanSimStopService (its clients are
 * told), then results back to success, consent given, no handle limit, the
 * one default interface, counters to zero, and started again. */
WLANSIM_API void WlanSimReset(void);

#ifdef WLAN_WATCH_TEST_HOOKS
/* Test builds only: the next `failures` passes through `point` (1 thread
 * creation, 2 queueing a task, 3 building a change's notifications) fail,
 * after `passes` that succeed. */
WLANSIM_API void WlanSimTestInjectFailure(uint32_t point, uint32_t passes, uint32_t failures);
/* Test builds only: how many times the waits of close and unregistration
 * so far looked at the callbacks they wait for. */
WLANSIM_API uint64_t WlanSimTestWaitScans(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
