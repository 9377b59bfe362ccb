#include "watch/watch_handle.h"

#include <string>

#include "watch/session.h"
#include "watch/text.h"
#include "watch/watch_addon.h"

namespace wlanwatch {

namespace {

Napi::Value Failure(Napi::Env env, const StartFailure& failure) {
  Napi::Object out = Napi::Object::New(env);
  out.Set("call", Napi::String::New(env, failure.call));
  out.Set("result", Napi::Number::New(env, failure.result));
  return out;
}

}  // namespace

Napi::Function WatchHandle::Define(Napi::Env env) {
  return DefineClass(
      env, "WatchHandle",
      {InstanceMethod<&WatchHandle::Start>("start"), InstanceMethod<&WatchHandle::Close>("close"),
       InstanceMethod<&WatchHandle::Ref>("ref"), InstanceMethod<&WatchHandle::Unref>("unref")});
}

WatchHandle::WatchHandle(const Napi::CallbackInfo& info) : Napi::ObjectWrap<WatchHandle>(info) {}

Napi::Value WatchHandle::Start(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (sink) throw Napi::Error::New(env, "wlan-watch/watch: a handle starts once");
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
  auto started = std::make_shared<WatcherSink>(options, WatchAddon::Of(env).Pending());
  Session& session = Session::Instance();
  StartFailure failure = session.Join(started);
  if (failure.call != nullptr) return Failure(env, failure);
  if (info[3].IsString()) {
    GUID guid{};
    failure = session.FindByName(info[3].As<Napi::String>().Utf16Value(), &guid);
    if (failure.call != nullptr) {
      session.Leave(started.get());
      return Failure(env, failure);
    }
    started->SetInterface(guid);
  }
  try {
    started->Start(env, deliver, persistent);
  } catch (...) {
    session.Leave(started.get());
    throw;
  }
  sink = std::move(started);
  return env.Null();
}

void WatchHandle::Close(const Napi::CallbackInfo& /*info*/) {
  if (sink) sink->Close();
}

void WatchHandle::Ref(const Napi::CallbackInfo& info) {
  if (sink) sink->Ref(info.Env());
}

void WatchHandle::Unref(const Napi::CallbackInfo& info) {
  if (sink) sink->Unref(info.Env());
}

}  // namespace wlanwatch
