#include "watch/watch_addon.h"

#include "watch/interfaces_query.h"
#include "watch/raw_tap.h"
#include "watch/session.h"
#include "watch/watch_handle.h"
#ifdef WLAN_WATCH_TEST_HOOKS
#include "platform/native_wifi/adapter_names.h"
#endif

#ifdef _WIN32
#include "host/floating_point_imports.h"
#endif

namespace wlanwatch {

namespace {

Napi::Object Deliveries(Napi::Env env) {
  Napi::Object deliveries = Napi::Object::New(env);
  deliveries.Set("record", Napi::Number::New(env, EnvironmentQueue::kDeliverRecord));
  deliveries.Set("overflow", Napi::Number::New(env, EnvironmentQueue::kDeliverOverflow));
  deliveries.Set("lost", Napi::Number::New(env, EnvironmentQueue::kDeliverLost));
  deliveries.Freeze();
  return deliveries;
}

}  // namespace

WatchAddon::WatchAddon(Napi::Env env, Napi::Object exports) {
  DefineAddon(exports, {InstanceMethod<&WatchAddon::PendingRecords>("pending"),
                        InstanceMethod<&WatchAddon::Interfaces>("interfaces"),
                        InstanceValue("start", Napi::Function::New(env, StartWatcher, "start")),
                        InstanceValue("close", Napi::Function::New(env, CloseWatcher, "close")),
                        InstanceValue("ref", Napi::Function::New(env, RefWatcher, "ref")),
                        InstanceValue("unref", Napi::Function::New(env, UnrefWatcher, "unref")),
                        InstanceMethod<&WatchAddon::Withheld>("withheld"),
                        InstanceMethod<&WatchAddon::RadioUnavailable>("radioUnavailable"),
                        InstanceValue("tap", Napi::Function::New(env, StartRawTap, "tap")),
                        InstanceValue("untap", Napi::Function::New(env, StopRawTap, "untap")),
                        InstanceValue("bound", Napi::Number::New(env, EnvironmentQueue::kBound)),
                        InstanceValue("deliveries", Deliveries(env))});
#ifdef WLAN_WATCH_TEST_HOOKS
  exports.Set("testHooks", TestHooks(env));
#endif
}

const std::shared_ptr<EnvironmentQueue>& WatchAddon::Queue(Napi::Env env) {
  if (!queue) queue = EnvironmentQueue::Create(env);
  return queue;
}

Napi::Value WatchAddon::PendingRecords(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), queue ? static_cast<double>(queue->Pending()) : 0);
}

Napi::Value WatchAddon::Withheld(const Napi::CallbackInfo& info) {
  const char* withheld = Session::Instance().Withheld();
  if (withheld == nullptr) return info.Env().Null();
  return Napi::String::New(info.Env(), withheld);
}

// { call, result } the first time in the process that the open session is
// found to have no radio records, else null.
Napi::Value WatchAddon::RadioUnavailable(const Napi::CallbackInfo& info) {
  const wifi::OpenFailure missing = Session::Instance().TakeRadioUnavailable();
  if (missing.call == nullptr) return info.Env().Null();
  Napi::Object out = Napi::Object::New(info.Env());
  out.Set("call", Napi::String::New(info.Env(), missing.call));
  out.Set("result", Napi::Number::New(info.Env(), missing.result));
  return out;
}

Napi::Value WatchAddon::Interfaces(const Napi::CallbackInfo& info) {
  return QueryInterfaces(info.Env());
}

#ifdef WLAN_WATCH_TEST_HOOKS
// holdNames(held): the names source stalls while held. betweenJoinAndStart
// (fn): fn runs once, inside the next watch(), after it joined the session.
// dropped(): the environment's events dropped so far. radioMissing(errno):
// the open session's radio records are missing as if /dev/rfkill had failed
// to open with that errno (0: as the source says). spareChunks(): the
// environment's chunks kept for the next pushes.
Napi::Value WatchAddon::TestHooks(Napi::Env env) {
  Napi::Object hooks = Napi::Object::New(env);
  hooks.Set("holdNames", Napi::Function::New(env, [](const Napi::CallbackInfo& info) {
              nativewifi::HoldNames(info[0].ToBoolean().Value());
            }));
  hooks.Set("betweenJoinAndStart", Napi::Function::New(env, [](const Napi::CallbackInfo& info) {
              WatchAddon::Of(info.Env()).betweenJoinAndStart =
                  Napi::Persistent(info[0].As<Napi::Function>());
            }));
  hooks.Set("radioMissing", Napi::Function::New(env, [](const Napi::CallbackInfo& info) {
              Session::Instance().SetRadioMissing(info[0].As<Napi::Number>().Uint32Value());
            }));
  hooks.Set("dropped", Napi::Function::New(env, [](const Napi::CallbackInfo& info) {
              WatchAddon& addon = WatchAddon::Of(info.Env());
              double dropped = addon.queue ? static_cast<double>(addon.queue->Dropped()) : 0;
              return Napi::Number::New(info.Env(), dropped);
            }));
  hooks.Set("spareChunks", Napi::Function::New(env, [](const Napi::CallbackInfo& info) {
              WatchAddon& addon = WatchAddon::Of(info.Env());
              double spare = addon.queue ? static_cast<double>(addon.queue->SpareChunks()) : 0;
              return Napi::Number::New(info.Env(), spare);
            }));
  return hooks;
}

void WatchAddon::BetweenJoinAndStart(Napi::Env env) {
  if (betweenJoinAndStart.IsEmpty()) return;
  Napi::FunctionReference hook = std::move(betweenJoinAndStart);
  hook.Call(env.Undefined(), {});
}
#else
void WatchAddon::BetweenJoinAndStart(Napi::Env /*env*/) {}
#endif

}  // namespace wlanwatch

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return 8; }

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
#ifdef _WIN32
  // Records carry doubles (time, reason codes): their first call is not the
  // one that binds the import.
  wlanwatch::BindFloatingPointImports(env);
#endif
  return Napi::RegisterModule(env, exports, wlanwatch::WatchAddon::Init);
}

}  // extern "C"
