// Windows only: imports node.exe lazily like the module, but without the
// load hook, so that a renamed host shows what the hook prevents.
#include <node_api.h>

namespace {

napi_value Init(napi_env env, napi_value exports) {
  napi_value value = nullptr;
  napi_create_string_utf8(env, "bound", NAPI_AUTO_LENGTH, &value);
  napi_set_named_property(env, exports, "value", value);
  return exports;
}

}  // namespace

NAPI_MODULE(unbound_probe, Init)
