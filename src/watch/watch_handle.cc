#include "watch/watch_handle.h"

#include <memory>
#include <string>

#include "watch/session.h"
#include "watch/text.h"
#include "watch/watch_addon.h"
#include "watch/watcher_sink.h"

namespace wlanwatch {

namespace {

using Handle = Napi::External<std::shared_ptr<WatcherSink>>;

Napi::Value Failure(Napi::Env env, const StartFailure& failure) {
  Napi::Object out = Napi::Object::New(env);
  out.Set("call", Napi::String::New(env, failure.call));
  out.Set("result", Napi::Number::New(env, failure.result));
  return out;
}

WatcherSink& SinkOf(const Napi::CallbackInfo& info) {
  if (info.Length() < 1 || !info[0].IsExternal()) {
    throw Napi::TypeError::New(info.Env(), "wlan-watch/watch: not a watcher handle");
  }
  return **info[0].As<Handle>().Data();
}

}  // namespace

Napi::Value StartWatcher(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Function deliver = info[0].As<Napi::Function>();
  SinkOptions options;
  options.ignoreDuplicates = info[1].ToBoolean().Value();
  if (info[2].IsString()) {
    options.hasInterface = true;
    if (!ParseGuid(info[2].As<Napi::String>().Utf8Value(), &options.interfaceGuid)) {
      throw Napi::TypeError::New(env, "wlan-watch/watch: not an interface id");
    }
  }
  bool persistent = info[4].ToBoolean().Value();
  auto sink = std::make_shared<WatcherSink>(options, WatchAddon::Of(env).Pending());
  Session& session = Session::Instance();
  StartFailure failure = session.Join(sink);
  if (failure.call != nullptr) return Failure(env, failure);
  if (info[3].IsString()) {
    GUID guid{};
    failure = session.FindByName(info[3].As<Napi::String>().Utf16Value(),
                                 info[5].ToBoolean().Value(), &guid);
    if (failure.call != nullptr) {
      session.Leave(sink.get());
      return Failure(env, failure);
    }
    sink->SetInterface(guid);
  }
  try {
    sink->Start(env, deliver, persistent);
  } catch (...) {
    session.Leave(sink.get());
    throw;
  }
  // The handle's share of the sink goes with the handle, at collection.
  return Handle::New(env, new std::shared_ptr<WatcherSink>(std::move(sink)),
                     [](Napi::Env /*env*/, std::shared_ptr<WatcherSink>* data) { delete data; });
}

void CloseWatcher(const Napi::CallbackInfo& info) { SinkOf(info).Close(); }

void RefWatcher(const Napi::CallbackInfo& info) { SinkOf(info).Ref(info.Env()); }

void UnrefWatcher(const Napi::CallbackInfo& info) { SinkOf(info).Unref(info.Env()); }

}  // namespace wlanwatch
