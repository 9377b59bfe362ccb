// The module's entry points. Registration goes only through the exported
// symbols below: no static constructor registers anything. The exports
// object gets addEventListener alone.
#include <napi.h>

#include "event_listener/dispatch/cross_thread_callback.h"
#include "event_listener/wlan/add_event_listener.h"

namespace wlanwatch {
namespace {

Napi::Object InitModule(Napi::Env env, Napi::Object exports) {
  Napi::String key = Napi::String::New(env, "addEventListener", 16);
  Napi::Function function = Napi::Function::New(env, AddEventListener);
  exports.Set(key, function);
  return exports;
}

}  // namespace
}  // namespace wlanwatch

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return 8; }

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, wlanwatch::InitModule);
}

// Calls queued on any dispatcher of this module and not yet delivered or
// dropped, for the simulated service's settle(): its controller resolves
// this by name in the loaded module (sim/controller.cc), so that nothing
// on the exports object shows it.
NAPI_MODULE_EXPORT size_t wlan_watch_queued_calls(void) { return wlanwatch::QueuedCalls(); }

}  // extern "C"
