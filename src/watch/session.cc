#include "watch/session.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "watch/text.h"

namespace wlanwatch {

namespace {

std::string Key(const GUID& guid) {
  return std::string(reinterpret_cast<const char*>(&guid), sizeof guid);
}

double NowMs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// At unload (process end) later notifications are dropped: the
// environments they would go to are gone or going.
struct UnloadSession {
  ~UnloadSession() { Session::Instance().Unload(); }
} unloadSession;

}  // namespace

Session& Session::Instance() {
  static Session* session = new Session;  // never freed, see header
  return *session;
}

StartFailure Session::Join(const std::shared_ptr<WatcherSink>& sink) {
  std::lock_guard<std::mutex> lock(lifecycle);
  // A session the service has dropped would never call again: its members
  // are told, and this watcher opens a new one. The enumeration also brings
  // the names up to date.
  if (members > 0) {
    uint64_t generation = interfaceGeneration.load(std::memory_order_acquire);
    DWORD result = names.Refresh(handle);
    if (result == ERROR_SUCCESS) namesGeneration = generation;
    CheckLocked("WlanEnumInterfaces", result);
  }
  if (members == 0) {
    HANDLE client = nullptr;
    DWORD negotiated = 0;
    DWORD result = WlanOpenHandle(2, nullptr, &negotiated, &client);
    if (result != ERROR_SUCCESS) return {"WlanOpenHandle", result};
    uintptr_t context = ++opened;
    current.store(context, std::memory_order_release);
    // The watcher applies Windows' duplicate rule itself, per watcher.
    result = WlanRegisterNotification(
        client, WLAN_NOTIFICATION_SOURCE_ACM | WLAN_NOTIFICATION_SOURCE_MSM, FALSE, OnNotification,
        reinterpret_cast<PVOID>(context),  // NOLINT(performance-no-int-to-ptr)
        nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
      current.store(0, std::memory_order_release);
      WlanCloseHandle(client, nullptr);
      return {"WlanRegisterNotification", result};
    }
    handle = client;
    names.Clear();
    namesGeneration = 0;
    // The adapters as they are at the start: one removed before any record
    // is built still has its name in its removal's record. A failed
    // enumeration is tried again at the next record.
    RefreshNamesLocked();
  }
  ++members;
  std::lock_guard<std::mutex> guard(sinksMutex);
  auto next = std::make_shared<Sinks>(*sinks);
  next->push_back(sink);
  sinks = std::move(next);
  return {};
}

void Session::Leave(const WatcherSink* sink) {
  std::lock_guard<std::mutex> lock(lifecycle);
  {
    std::lock_guard<std::mutex> guard(sinksMutex);
    auto next = std::make_shared<Sinks>(*sinks);
    auto found =
        std::find_if(next->begin(), next->end(),
                     [sink](const std::shared_ptr<WatcherSink>& s) { return s.get() == sink; });
    if (found == next->end()) return;
    next->erase(found);
    sinks = std::move(next);
  }
  if (--members > 0) return;
  // Both wait for callbacks in flight on the handle; those take only the
  // sink, sinks and BSSID locks, none held here.
  WlanRegisterNotification(handle, WLAN_NOTIFICATION_SOURCE_NONE, FALSE, nullptr, nullptr, nullptr,
                           nullptr);
  WlanCloseHandle(handle, nullptr);
  handle = nullptr;
  current.store(0, std::memory_order_release);
  std::lock_guard<std::mutex> guard(bssidMutex);
  lastBssid.clear();
}

bool Session::CheckLocked(const char* call, DWORD result) {
  if (result != ERROR_INVALID_HANDLE || handle == nullptr) return true;
  Sinks lost;
  {
    std::lock_guard<std::mutex> guard(sinksMutex);
    lost = *sinks;
    sinks = std::make_shared<const Sinks>();
  }
  members = 0;
  // Late callbacks of the old registration, should any come, are dropped.
  current.store(0, std::memory_order_release);
  // Whatever the client side still holds for it goes; both fail harmlessly
  // where the service has forgotten the handle.
  WlanRegisterNotification(handle, WLAN_NOTIFICATION_SOURCE_NONE, FALSE, nullptr, nullptr, nullptr,
                           nullptr);
  WlanCloseHandle(handle, nullptr);
  handle = nullptr;
  {
    std::lock_guard<std::mutex> guard(bssidMutex);
    lastBssid.clear();
  }
  for (const auto& sink : lost) sink->Lose(call, result);
  return false;
}

DWORD Session::RefreshNamesLocked() {
  uint64_t generation = interfaceGeneration.load(std::memory_order_acquire);
  if (generation == namesGeneration || handle == nullptr) return ERROR_SUCCESS;
  // A failed enumeration is tried again at the next record.
  DWORD result = names.Refresh(handle);
  if (result == ERROR_SUCCESS) namesGeneration = generation;
  return result;
}

InterfaceText Session::Describe(const GUID& guid) {
  // The zero GUID names no adapter (records without one): nothing to ask.
  if (SameGuid(guid, GUID{})) return {};
  std::lock_guard<std::mutex> lock(lifecycle);
  CheckLocked("WlanEnumInterfaces", RefreshNamesLocked());
  return names.Find(guid);
}

StartFailure Session::FindByName(const std::u16string& name, bool ignoreCase, GUID* guid) {
  std::lock_guard<std::mutex> lock(lifecycle);
  DWORD result = handle == nullptr ? ERROR_INVALID_HANDLE : names.Refresh(handle);
  CheckLocked("WlanEnumInterfaces", result);
  if (result != ERROR_SUCCESS) return {"WlanEnumInterfaces", result};
  namesGeneration = interfaceGeneration.load(std::memory_order_acquire);
  if (!names.FindByName(name, ignoreCase, guid)) return {"interface", ERROR_NOT_FOUND};
  return {};
}

void WINAPI Session::OnNotification(PWLAN_NOTIFICATION_DATA data, PVOID context) {
  if (data == nullptr) return;
  // Nothing may unwind into the service's thread.
  try {
    Instance().Dispatch(*data, reinterpret_cast<uintptr_t>(context));
  } catch (...) {
  }
}

void Session::TrackBssid(const WLAN_NOTIFICATION_DATA& data, Notification* record) {
  uint8_t bssid[6];
  bool fromMsm = MsmBssid(data, bssid);
  bool acm = data.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM;
  bool reads = acm && (data.NotificationCode == wlan_notification_acm_connection_complete ||
                       data.NotificationCode == wlan_notification_acm_connection_attempt_fail ||
                       data.NotificationCode == wlan_notification_acm_disconnected);
  bool clears = acm && (data.NotificationCode == wlan_notification_acm_connection_start ||
                        data.NotificationCode == wlan_notification_acm_disconnected ||
                        data.NotificationCode == wlan_notification_acm_interface_removal);
  if (!fromMsm && !reads && !clears) return;
  std::string key = Key(data.InterfaceGuid);
  std::lock_guard<std::mutex> lock(bssidMutex);
  if (fromMsm) lastBssid[key].assign(reinterpret_cast<const char*>(bssid), sizeof bssid);
  if (reads && record != nullptr && !record->hasBssid) {
    auto found = lastBssid.find(key);
    if (found != lastBssid.end()) {
      record->hasBssid = true;
      std::memcpy(record->bssid, found->second.data(), sizeof record->bssid);
    }
  }
  if (clears) lastBssid.erase(key);
}

void Session::Dispatch(const WLAN_NOTIFICATION_DATA& data, uintptr_t context) {
  if (unloaded.load(std::memory_order_acquire)) return;
  if (context != current.load(std::memory_order_acquire)) return;
  // One copy per notification, shared by every watcher; none for those
  // that are no record.
  Kind kind = KindOf(data);
  std::shared_ptr<Notification> record;
  if (kind != Kind::kNone) {
    record = std::make_shared<Notification>();
    CopyNotification(data, kind, NowMs(), record.get());
  }
  TrackBssid(data, record.get());
  if (kind == Kind::kInterfaceAdded || kind == Kind::kInterfaceRemoved) {
    interfaceGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
  std::shared_ptr<const Sinks> members;
  {
    std::lock_guard<std::mutex> lock(sinksMutex);
    members = sinks;
  }
  std::shared_ptr<const Notification> shared = std::move(record);
  for (const auto& sink : *members) sink->Offer(data, shared);
}

}  // namespace wlanwatch
