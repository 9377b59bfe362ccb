// The simulated Wi-Fi service: open client handles, registrations, and the
// threads that report notifications to them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "registration_table.h"
#include "service_threads.h"
#include "wlanapi.h"
#include "wlansim.h"

namespace wlansim {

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
  DWORD Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources);
  DWORD Close(uintptr_t client);

  uint64_t Notify(const WLAN_NOTIFICATION_DATA* record, uint64_t count);
  // Reports the records in order, each to every registration whose source
  // mask takes it, from one of the service's threads; returns the number
  // of callback calls once all have returned. One such call at a time, so
  // the records of two never interleave. Their payloads must stay valid
  // until it returns.
  uint64_t Report(const std::vector<WLAN_NOTIFICATION_DATA>& records);
  WlanSimBurstResult Burst(const WlanSimBurstOptions& options);
  WlanSimStats Stats();
  void Reset();

 private:
  SimulatedService();

  std::mutex mutex;
  std::mutex reporting;  // held through a whole Report
  bool running = false;
  DWORD openResult = ERROR_SUCCESS;
  DWORD registerResult = ERROR_SUCCESS;
  wlanstandin::RegistrationTable table;
  std::atomic<uint64_t> callbacks{0};
  ServiceThreads threads;
};

}  // namespace wlansim
