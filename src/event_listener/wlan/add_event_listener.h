// The process's current listener and the exported function that installs it.
#pragma once

#include <napi.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "event_listener/dispatch/cross_thread_callback.h"

namespace wlanwatch {

// One per process, shared by every environment that loads the module.
class ListenerSlot {
 public:
  // Installs `next` and drops the previous listener after leaving the lock.
  void Replace(std::shared_ptr<CrossThreadCallback> next);
  // A copy that keeps the listener alive while the caller uses it; empty
  // only before the first installation and after unloading.
  std::shared_ptr<CrossThreadCallback> Copy();
  // At unload: later copies come back empty. Takes no lock (see the
  // definition) and keeps what the slot held.
  void EmptyAtUnload() noexcept;

 private:
  std::mutex lock;
  std::shared_ptr<CrossThreadCallback> listener;  // never released once unloaded
  std::atomic<bool> unloaded{false};
};

// Never destroyed: notification threads may read it while the process exits.
ListenerSlot& currentListener();

void AddEventListener(const Napi::CallbackInfo& info);

}  // namespace wlanwatch
