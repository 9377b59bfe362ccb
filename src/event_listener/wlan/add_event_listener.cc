#include "event_listener/wlan/add_event_listener.h"

#include <utility>

#include "event_listener/wlan/notification.h"
#include "napi/namespace_warning.h"
#include "platform/native_wifi/native_wifi.h"

namespace wlanwatch {

void ListenerSlot::Replace(std::shared_ptr<CrossThreadCallback> next) {
  {
    std::lock_guard<std::mutex> guard(lock);
    listener.swap(next);
  }
  // `next` now holds the previous listener; dropping it outside the lock
  // may take that dispatcher's own lock.
}

std::shared_ptr<CrossThreadCallback> ListenerSlot::Copy() {
  if (unloaded.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  return listener;
}

void ListenerSlot::EmptyAtUnload() noexcept {
  // On Windows the process's other threads are stopped before its DLLs
  // unload, maybe a notification thread inside this lock or a dispatcher's;
  // under Wine they are stopped one by one and may still wait on it, so
  // that even releasing it would wake through state a stopped thread holds.
  // The listener stays: released, it would take its dispatcher's lock to
  // ask a loop that will never run again to close.
  unloaded.store(true, std::memory_order_release);
}

ListenerSlot& currentListener() {
  static ListenerSlot* slot = new ListenerSlot;  // never freed, see header
  return *slot;
}

namespace {
// Unloading at process end empties the slot, so that later notifications
// are dropped; the slot itself stays valid for threads still calling in.
struct EmptyListenerSlotAtUnload {
  ~EmptyListenerSlotAtUnload() { currentListener().EmptyAtUnload(); }
} emptyListenerSlotAtUnload;
}  // namespace

void AddEventListener(const Napi::CallbackInfo& info) {
  Napi::Value listener = info.Length() >= 2 ? info[1] : info.Env().Undefined();
  auto handle = std::make_shared<CrossThreadCallback>(Napi::Value(), listener);
  currentListener().Replace(handle);

  HANDLE client = nullptr;
  DWORD negotiatedVersion = 0;
  if (WlanOpenHandle(2, nullptr, &negotiatedVersion, &client) != ERROR_SUCCESS) {
    handle->call(OpenHandleErrorProducer);
    return;
  }
  // The handle and its registration stay open until the process ends.
  if (WlanRegisterNotification(client, WLAN_NOTIFICATION_SOURCE_ACM, TRUE, OnWlanNotification,
                               nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    handle->call(RegisterNotificationErrorProducer);
    return;
  }
  // Beside the listener, which is told nothing more than before.
  WarnOfNamespaceWithoutAdapters(info.Env());
}

}  // namespace wlanwatch
