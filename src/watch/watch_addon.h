// The watcher module's state in one environment (the main thread, a
// worker, an Electron context): each has its own queue of events.
#pragma once

#include <napi.h>

#include <memory>

#include "watch/environment_queue.h"

namespace wlanwatch {

class WatchAddon : public Napi::Addon<WatchAddon> {
 public:
  WatchAddon(Napi::Env env, Napi::Object exports);
  static WatchAddon& Of(Napi::Env env) { return *env.GetInstanceData<WatchAddon>(); }

  // Made with the first watcher.
  const std::shared_ptr<EnvironmentQueue>& Queue(Napi::Env env);

  // Tests: what they asked to run once between a watcher's joining the
  // session and its start (the window that a loss may fall in).
  void BetweenJoinAndStart(Napi::Env env);

 private:
  // Events queued for this environment and not yet delivered.
  Napi::Value PendingRecords(const Napi::CallbackInfo& info);
  Napi::Value Interfaces(const Napi::CallbackInfo& info);
  // What the open session is denied ("location"), or null.
  Napi::Value Withheld(const Napi::CallbackInfo& info);
  Napi::Value RadioUnavailable(const Napi::CallbackInfo& info);
#ifdef WLAN_WATCH_TEST_HOOKS
  Napi::Value TestHooks(Napi::Env env);
  Napi::FunctionReference betweenJoinAndStart;
#endif

  std::shared_ptr<EnvironmentQueue> queue;
};

}  // namespace wlanwatch
