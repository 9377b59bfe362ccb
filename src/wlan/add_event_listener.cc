#include "wlan/add_event_listener.h"

#include <utility>

#include "wlan/native_wifi.h"
#include "wlan/notification.h"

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
  std::lock_guard<std::mutex> guard(lock);
  return listener;
}

ListenerSlot& currentListener() {
  static ListenerSlot* slot = new ListenerSlot;  // never freed, see header
  return *slot;
}

namespace {
// Unloading at process end closes the listener as a replacement would; the
// slot itself stays valid for threads that are still calling in.
struct EmptyListenerSlotAtUnload {
  ~EmptyListenerSlotAtUnload() {
    try {
      currentListener().Replace(nullptr);
    } catch (...) {
      // A lock that cannot be taken at exit: leave the listener in place.
    }
  }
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
  }
}

}  // namespace wlanwatch
