// The process's one Native Wifi session, shared by every watcher in every
// environment: opened with the first watcher, closed with the last.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "watch/interface_names.h"
#include "watch/watcher_sink.h"
#include "wlan/native_wifi.h"

namespace wlanwatch {

// Why a watcher could not start: the call that failed and its result.
struct StartFailure {
  const char* call = nullptr;  // null: started
  DWORD result = ERROR_SUCCESS;
};

class Session {
 public:
  // Never destroyed: notification threads may call in while the process
  // ends, after static destructors ran.
  static Session& Instance();

  // JS threads. Opens and registers the session for the first member.
  StartFailure Join(const std::shared_ptr<WatcherSink>& sink);
  // Closes it after the last member: unregisters, then closes the handle.
  // Never called on a notification thread.
  void Leave(const WatcherSink* sink);

  // JS threads, while a member is joined: an interface's name and
  // description, and the interface of a name.
  InterfaceText Describe(const GUID& guid);
  StartFailure FindByName(const std::u16string& name, bool ignoreCase, GUID* guid);

  // At unload: later notifications are dropped on arrival.
  void Unload() { unloaded.store(true, std::memory_order_release); }

 private:
  Session() = default;
  static void WINAPI OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context);
  void Dispatch(const WLAN_NOTIFICATION_DATA& data, uintptr_t context);
  void TrackBssid(const WLAN_NOTIFICATION_DATA& data, Notification* record);
  // With `lifecycle` held: true while the handle still works. The first
  // call that finds it gone (ERROR_INVALID_HANDLE: the service dropped it)
  // tells every member, which then closes, and leaves no session behind.
  bool CheckLocked(const char* call, DWORD result);
  DWORD RefreshNamesLocked();

  using Sinks = std::vector<std::shared_ptr<WatcherSink>>;
  using GuidKey = std::string;  // the GUID's 16 bytes

  std::atomic<bool> unloaded{false};

  // Opening and closing, and the handle's use from JS threads. Never taken
  // on a notification thread, so it may be held across WlanCloseHandle.
  std::mutex lifecycle;
  HANDLE handle = nullptr;
  std::size_t members = 0;
  // The registration's context: callbacks of an earlier session (a
  // service that calls on after unregistration) are told apart and dropped.
  std::atomic<uintptr_t> current{0};
  uintptr_t opened = 0;
  InterfaceNames names;
  uint64_t namesGeneration = 0;

  // Interface arrivals and removals seen: names are looked up again.
  std::atomic<uint64_t> interfaceGeneration{1};

  std::mutex sinksMutex;  // the notification threads' copy of the members
  std::shared_ptr<const Sinks> sinks = std::make_shared<const Sinks>();

  std::mutex bssidMutex;
  std::map<GuidKey, std::string> lastBssid;  // 6 bytes: the interface's current AP
};

}  // namespace wlanwatch
