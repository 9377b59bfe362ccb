// Windows only: imports node.exe lazily like the modules, with a load hook
// that leaves a poison value in the floating-point argument registers at
// each bind (src/host/delay_load_hook.cc). Calls napi_create_double as the
// watcher does, with or without binding it first.
#include <node_api.h>

#include "host/floating_point_imports.h"

namespace {

// createDouble(x): x through napi_create_double, the import's first call
// unless bind() came first.
napi_value CreateDouble(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  double value = 0;
  napi_value result = nullptr;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) != napi_ok ||
      napi_get_value_double(env, arg, &value) != napi_ok ||
      napi_create_double(env, value, &result) != napi_ok) {
    return nullptr;
  }
  return result;
}

napi_value Bind(napi_env env, napi_callback_info) {
  wlanwatch::BindFloatingPointImports(env);
  return nullptr;
}

napi_value Init(napi_env env, napi_value exports) {
  napi_property_descriptor properties[] = {
      {"createDouble", nullptr, CreateDouble, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"bind", nullptr, Bind, nullptr, nullptr, nullptr, napi_default, nullptr},
  };
  napi_define_properties(env, exports, 2, properties);
  return exports;
}

}  // namespace

NAPI_MODULE(float_args_probe, Init)
