// The module's entry points. Registration goes only through the exported
// symbols below: no static constructor registers anything.
#include <napi.h>

#include "dispatch/cross_thread_callback.h"
#include "wlan/add_event_listener.h"

namespace wlanwatch {
namespace {

Napi::Value CountQueuedCalls(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(QueuedCalls()));
}

Napi::Object InitModule(Napi::Env env, Napi::Object exports) {
  Napi::String key = Napi::String::New(env, "addEventListener", 16);
  Napi::Function function = Napi::Function::New(env, AddEventListener);
  exports.Set(key, function);
  // For the simulated service's settle(), which index.js hands it to; not
  // enumerable, and not part of the package's exports.
  exports.DefineProperty(
      Napi::PropertyDescriptor::Function(env, exports, "queuedCalls", CountQueuedCalls));
  return exports;
}

}  // namespace
}  // namespace wlanwatch

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return 8; }

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, wlanwatch::InitModule);
}

}  // extern "C"
