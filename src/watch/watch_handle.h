// The native side of one WlanWatcher: starts its sink on the shared
// session, and closes, refs and unrefs it.
#pragma once

#include <napi.h>

#include <memory>

#include "watch/watcher_sink.h"

namespace wlanwatch {

class WatchHandle : public Napi::ObjectWrap<WatchHandle> {
 public:
  static Napi::Function Define(Napi::Env env);
  explicit WatchHandle(const Napi::CallbackInfo& info);

 private:
  // start(deliver, ignoreDuplicates, interfaceId | null, interfaceName |
  // null, persistent): null, or { call, result } when it could not start.
  Napi::Value Start(const Napi::CallbackInfo& info);
  void Close(const Napi::CallbackInfo& info);
  void Ref(const Napi::CallbackInfo& info);
  void Unref(const Napi::CallbackInfo& info);

  std::shared_ptr<WatcherSink> sink;
};

}  // namespace wlanwatch
