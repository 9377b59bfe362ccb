// The simulated Wi-Fi service: open client handles, registrations, and the
// threads that report notifications to them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "service_threads.h"
#include "wlanapi.h"
#include "wlansim.h"

namespace wlansim {

struct Registration {
  WLAN_NOTIFICATION_CALLBACK callback;
  PVOID context;
  DWORD sources;
};

class SimulatedService {
 public:
  // One per process, never destroyed: its threads and late callers may still
  // be running while the process exits.
  static SimulatedService& Instance();

  void Start();
  bool Running();
  void SetOpenResult(DWORD code);
  void SetRegisterResult(DWORD code);

  // Clients are the service's own numbers; the client API makes handles of them.
  DWORD Open(DWORD* negotiatedVersion, uintptr_t* client);
  DWORD Register(uintptr_t client, DWORD sources, WLAN_NOTIFICATION_CALLBACK callback,
                 PVOID context, DWORD* previousSources);

  uint64_t Notify(const WLAN_NOTIFICATION_DATA* record, uint64_t count);
  WlanSimBurstResult Burst(const WlanSimBurstOptions& options);
  WlanSimStats Stats();
  void Reset();

 private:
  SimulatedService();
  std::vector<Registration> Snapshot();

  std::mutex mutex;
  bool running = false;
  DWORD openResult = ERROR_SUCCESS;
  DWORD registerResult = ERROR_SUCCESS;
  uintptr_t nextHandle = 1;
  std::set<uintptr_t> handles;
  std::map<uintptr_t, Registration> registrations;  // one per client handle
  std::atomic<uint64_t> callbacks{0};
  ServiceThreads threads;
};

}  // namespace wlansim
