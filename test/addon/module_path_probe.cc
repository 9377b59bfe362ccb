// Windows only: the full path of the loaded module of a given name, or null
// while none is loaded, so a test can tell which wlanapi.dll a process took.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <node_api.h>

namespace {

napi_value LoadedPath(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr);
  wchar_t name[MAX_PATH] = {};
  size_t length = 0;
  if (argc < 1 || napi_get_value_string_utf16(env, arg, reinterpret_cast<char16_t*>(name), MAX_PATH,
                                              &length) != napi_ok) {
    napi_throw_type_error(env, nullptr, "a module name is expected");
    return nullptr;
  }
  napi_value result = nullptr;
  HMODULE module = GetModuleHandleW(name);
  wchar_t path[4 * MAX_PATH] = {};
  DWORD written = module != nullptr ? GetModuleFileNameW(module, path, 4 * MAX_PATH) : 0;
  if (written == 0) {
    napi_get_null(env, &result);
  } else {
    napi_create_string_utf16(env, reinterpret_cast<const char16_t*>(path), written, &result);
  }
  return result;
}

napi_value Init(napi_env env, napi_value exports) {
  napi_value function = nullptr;
  napi_create_function(env, "loadedPath", NAPI_AUTO_LENGTH, LoadedPath, nullptr, &function);
  napi_set_named_property(env, exports, "loadedPath", function);
  return exports;
}

}  // namespace

NAPI_MODULE(module_path_probe, Init)
