#include "watch/watch_handle.h"

#include <memory>
#include <string>

#include "napi/namespace_warning.h"
#include "platform/event/wifi_text.h"
#include "watch/environment_queue.h"
#include "watch/session.h"
#include "watch/watch_addon.h"
#include "watch/watcher.h"

namespace wlanwatch {

namespace {

using Handle = Napi::External<std::shared_ptr<Watcher>>;

constexpr uint32_t kErrorNotFound = 1168;  // ERROR_NOT_FOUND

Napi::Value Failure(Napi::Env env, const StartFailure& failure) {
  Napi::Object out = Napi::Object::New(env);
  out.Set("call", Napi::String::New(env, failure.call));
  out.Set("result", Napi::Number::New(env, failure.result));
  return out;
}

Watcher& WatcherOf(const Napi::CallbackInfo& info) {
  if (info.Length() < 1 || !info[0].IsExternal()) {
    throw Napi::TypeError::New(info.Env(), "wlan-watch/watch: not a watcher handle");
  }
  return **info[0].As<Handle>().Data();
}

}  // namespace

Napi::Value StartWatcher(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Function deliver = info[0].As<Napi::Function>();
  WatcherOptions options;
  options.ignoreDuplicates = info[1].ToBoolean().Value();
  if (info[2].IsString()) {
    options.hasInterface = true;
    if (!wifi::ParseId(info[2].As<Napi::String>().Utf8Value(), options.interfaceId)) {
      throw Napi::TypeError::New(env, "wlan-watch/watch: not an interface id");
    }
  }
  options.persistent = info[4].ToBoolean().Value();
  WatchAddon& addon = WatchAddon::Of(env);
  const std::shared_ptr<EnvironmentQueue>& queue = addon.Queue(env);
  Session& session = Session::Instance();
  Joined joined = session.Join(queue);
  if (joined.failure.call != nullptr) return Failure(env, joined.failure);
  // From here the session counts it: it leaves again on every way out.
  struct Membership {
    EnvironmentQueue* queue;
    uint64_t generation;
    bool held = true;
    ~Membership() {
      if (held) Session::Instance().Leave(queue, generation);
    }
  } membership{queue.get(), joined.generation};
  if (info[3].IsString()) {
    // From the names the source keeps: no system call.
    auto adapter = session.FindByName(info[3].As<Napi::String>().Utf8Value(),
                                      info[5].ToBoolean().Value(), joined.generation);
    if (!adapter) return Failure(env, {"interface", kErrorNotFound});
    options.hasInterface = true;
    std::copy(std::begin(adapter->id), std::end(adapter->id), options.interfaceId);
  }
  auto watcher = std::make_shared<Watcher>(deliver, options);
  watcher->generation = joined.generation;
  addon.BetweenJoinAndStart(env);
  Napi::Value handle = Handle::New(env, new std::shared_ptr<Watcher>(watcher),
                                   [](Napi::Env /*env*/, std::shared_ptr<Watcher>* data) {
                                     delete data;  // the handle's share, at collection
                                   });
  watcher->member = true;
  membership.held = false;
  queue->Start(watcher);
  WarnOfNamespaceWithoutAdapters(env);
  return handle;
}

void CloseWatcher(const Napi::CallbackInfo& info) {
  Watcher& watcher = WatcherOf(info);
  if (watcher.closed) return;
  WatchAddon& addon = WatchAddon::Of(info.Env());
  EnvironmentQueue* queue = addon.Queue(info.Env()).get();
  queue->Stop(&watcher);
  if (watcher.member) {
    watcher.member = false;
    Session::Instance().Leave(queue, watcher.generation);
  }
}

void RefWatcher(const Napi::CallbackInfo& info) {
  WatchAddon::Of(info.Env()).Queue(info.Env())->Ref(&WatcherOf(info));
}

void UnrefWatcher(const Napi::CallbackInfo& info) {
  WatchAddon::Of(info.Env()).Queue(info.Env())->Unref(&WatcherOf(info));
}

}  // namespace wlanwatch
