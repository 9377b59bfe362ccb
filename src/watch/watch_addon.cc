#include "watch/watch_addon.h"

#include "watch/interfaces_query.h"
#include "watch/watch_handle.h"

#ifdef _WIN32
#include "host/floating_point_imports.h"
#endif

namespace wlanwatch {

WatchAddon::WatchAddon(Napi::Env env, Napi::Object exports) {
  DefineAddon(exports, {InstanceMethod<&WatchAddon::PendingRecords>("pending"),
                        InstanceMethod<&WatchAddon::Interfaces>("interfaces"),
                        InstanceValue("start", Napi::Function::New(env, StartWatcher, "start")),
                        InstanceValue("close", Napi::Function::New(env, CloseWatcher, "close")),
                        InstanceValue("ref", Napi::Function::New(env, RefWatcher, "ref")),
                        InstanceValue("unref", Napi::Function::New(env, UnrefWatcher, "unref"))});
}

Napi::Value WatchAddon::PendingRecords(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(),
                           static_cast<double>(pending->load(std::memory_order_relaxed)));
}

Napi::Value WatchAddon::Interfaces(const Napi::CallbackInfo& info) {
  return QueryInterfaces(info.Env());
}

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
