// The watcher module's state in one environment (the main thread, a
// worker, an Electron context): each has its own.
#pragma once

#include <napi.h>

#include <memory>

#include "watch/watcher_sink.h"

namespace wlanwatch {

class WatchAddon : public Napi::Addon<WatchAddon> {
 public:
  WatchAddon(Napi::Env env, Napi::Object exports);
  static WatchAddon& Of(Napi::Env env) { return *env.GetInstanceData<WatchAddon>(); }

  const std::shared_ptr<PendingCount>& Pending() const { return pending; }

 private:
  // Records queued for this environment and not yet delivered.
  Napi::Value PendingRecords(const Napi::CallbackInfo& info);
  Napi::Value Interfaces(const Napi::CallbackInfo& info);

  std::shared_ptr<PendingCount> pending = std::make_shared<PendingCount>(0);
};

}  // namespace wlanwatch
