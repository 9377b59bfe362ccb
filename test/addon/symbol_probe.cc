// Opens a module file and calls its exported version entry point.
#include <napi.h>

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

Napi::Value ApiVersion(const Napi::CallbackInfo& info) {
  std::string path = info[0].As<Napi::String>().Utf8Value();
  using VersionFn = int32_t (*)(void);
#ifdef _WIN32
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) throw Napi::Error::New(info.Env(), "cannot open " + path);
  auto version = reinterpret_cast<VersionFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "node_api_module_get_api_version_v1")));
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw Napi::Error::New(info.Env(), dlerror());
  auto version = reinterpret_cast<VersionFn>(dlsym(library, "node_api_module_get_api_version_v1"));
#endif
  if (version == nullptr) return info.Env().Null();
  Napi::Array results = Napi::Array::New(info.Env(), 3);
  for (uint32_t i = 0; i < 3; ++i) results.Set(i, Napi::Number::New(info.Env(), version()));
  return results;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("apiVersion", Napi::Function::New(env, ApiVersion, "apiVersion"));
  return exports;
}

}  // namespace

NODE_API_MODULE(symbol_probe, Init)
