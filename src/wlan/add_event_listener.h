// The process's current listener and the exported function that installs it.
#pragma once

#include <napi.h>

#include <memory>
#include <mutex>

#include "dispatch/cross_thread_callback.h"

namespace wlanwatch {

// One per process, shared by every environment that loads the module.
class ListenerSlot {
 public:
  // Installs `next` and drops the previous listener after leaving the lock.
  void Replace(std::shared_ptr<CrossThreadCallback> next);
  // A copy that keeps the listener alive while the caller uses it; empty
  // only before the first installation and after unloading.
  std::shared_ptr<CrossThreadCallback> Copy();
  // At unload: empties the slot without waiting for any lock, and keeps
  // what it held (see the definition).
  void EmptyAtUnload() noexcept;

 private:
  std::mutex lock;
  std::shared_ptr<CrossThreadCallback> listener;
  std::shared_ptr<CrossThreadCallback> keptAtUnload;  // never released
};

// Never destroyed: notification threads may read it while the process exits.
ListenerSlot& currentListener();

void AddEventListener(const Napi::CallbackInfo& info);

}  // namespace wlanwatch
