// The simulated Wi-Fi service: open client handles, registrations, and the
// threads that report notifications to them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "registration_table.h"
#include "service_threads.h"
#include "sim_events.h"
#include "sim_interfaces.h"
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
  // Location consent ("Changes to API behavior for Wi-Fi access and
  // location", Windows 11 24H2): without it a registration whose mask has
  // the MSM source, and WlanQueryInterface(current_connection), return
  // ERROR_ACCESS_DENIED. Given by default.
  void SetLocationConsent(bool given);
  // The client handles that may be open at once: the open past them returns
  // ERROR_REMOTE_SESSION_LIMIT_EXCEEDED (WlanOpenHandle documents the code;
  // Windows' limit itself is not documented). kNoHandleLimit by default.
  static constexpr uint32_t kNoHandleLimit = 0xFFFFFFFFu;
  void SetHandleLimit(uint32_t limit);
  // The Wireless LAN service stopping: every registration is told
  // (standin_service.h) unless `tell` is false (as on Windows, where no
  // notification says so), then every handle is dropped. While stopped an
  // open returns ERROR_SERVICE_NOT_ACTIVE and a call on an old handle
  // RPC_S_SERVER_UNAVAILABLE; once started again, ERROR_INVALID_HANDLE.
  void StopService(bool tell);
  void StartService();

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

  // The interfaces, as the client API reports them (simulated_network.cc).
  DWORD EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list);
  DWORD QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode, DWORD* size,
                       PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType);
  // The IP helper's alias lookup: false when no interface of the service
  // has that GUID or LUID.
  bool LuidOf(const GUID& guid, uint64_t* luid);
  bool AliasOf(uint64_t luid, std::string* alias);
  DWORD FindByName(const std::string& name, GUID* guid);

  // The controller's changes. Each reports what Windows would, in order,
  // honouring source masks, and returns once every callback call it made
  // has returned; one change at a time. A null GUID means the first
  // interface. ERROR_NOT_FOUND for an unknown interface, ERROR_INVALID_STATE
  // for a change the interface's state does not allow.
  DWORD AddInterface(const GUID& guid, const std::string& name, const std::string& description);
  DWORD RemoveInterface(const GUID* guid);
  // `failedAttempts` connection_attempt_fail before the outcome.
  DWORD Connect(const GUID* guid, const NetworkIdentity& network, WLAN_REASON_CODE reason,
                uint32_t failedAttempts);
  DWORD Disconnect(const GUID* guid, WLAN_REASON_CODE reason);
  // A reason other than success fails the roam, and the connection with it.
  DWORD Roam(const GUID* guid, const std::array<uint8_t, 6>& bssid, WLAN_REASON_CODE reason);
  // The radio's software and hardware switches; dot11_radio_state_unknown
  // keeps one as it is.
  DWORD SetRadio(const GUID* guid, DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware);
  DWORD Scan(const GUID* guid, WLAN_REASON_CODE failReason);
  // Back to the one default interface, disconnected, radio on, results to
  // 0, consent given and no handle limit; handles, registrations and
  // whether the service runs stay.
  void ResetState();

 private:
  SimulatedService();
  // With `reporting` held. `honourSources`: each registration's source
  // mask decides, else every registration is called.
  uint64_t ReportSerialised(const std::vector<WLAN_NOTIFICATION_DATA>& records,
                            bool honourSources = true);
  // Under `mutex`, in a change: the connection's MSM and ACM disconnected,
  // and the interface left disconnected.
  static void AddDisconnection(SimInterface& entry, WLAN_REASON_CODE reason, EventSequence& events);
  // With `reporting` held: stops a running service.
  void StopSerialised(bool tell);
  // Under `mutex`: the result of a call on one of the service's handles
  // that the service's state decides before the handle is looked at.
  DWORD HandleCallResultLocked() const;
  // One change: `apply(interfaces, events)` checks, changes the interfaces
  // and lists the notifications under the lock, then they are reported; a
  // failure anywhere leaves the interfaces as they were.
  template <typename Apply>
  DWORD Change(Apply apply);

  std::mutex mutex;
  std::mutex reporting;      // held through a whole Report or change
  SimInterfaces interfaces;  // guarded by mutex
  bool running = false;
  DWORD openResult = ERROR_SUCCESS;
  DWORD registerResult = ERROR_SUCCESS;
  bool locationConsent = true;
  uint32_t handleLimit = kNoHandleLimit;
  bool stopped = false;
  wlanstandin::RegistrationTable table;
  // Callback calls made so far: those of finished calls settled, and each
  // running burst thread's own count, which it publishes as it goes.
  struct alignas(64) LiveCount {
    std::atomic<uint64_t> value{0};
  };
  LiveCount* Track();
  void Settle(LiveCount* live);
  void Count(uint64_t calls);
  uint64_t Callbacks();
  void ResetCount();
  std::mutex countMutex;
  std::list<LiveCount> liveCounts;  // guarded by countMutex
  uint64_t settledCalls = 0;        // guarded by countMutex
  ServiceThreads threads;
};

}  // namespace wlansim
