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

/* Results back to success, every handle and registration dropped, counters
 * to zero. */
WLANSIM_API void WlanSimReset(void);

#ifdef __cplusplus
}
#endif

#endif
