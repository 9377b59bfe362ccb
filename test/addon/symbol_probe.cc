// Opens a module file and calls its exported entry points by name, as a
// host or the simulated service's controller finds them.
#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The module at the path, opened (a module loaded already is shared, not
// loaded again), and the address of its export `name`; null when it has none.
void* Resolve(const Napi::CallbackInfo& info, const char* name) {
  std::string path = info[0].As<Napi::String>().Utf8Value();
#ifdef _WIN32
  std::u16string wide = info[0].As<Napi::String>().Utf16Value();
  HMODULE library = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (library == nullptr) throw Napi::Error::New(info.Env(), "cannot open " + path);
  return reinterpret_cast<void*>(GetProcAddress(library, name));
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw Napi::Error::New(info.Env(), dlerror());
  return dlsym(library, name);
#endif
}

Napi::Value ApiVersion(const Napi::CallbackInfo& info) {
  using VersionFn = int32_t (*)(void);
  auto version = reinterpret_cast<VersionFn>(Resolve(info, "node_api_module_get_api_version_v1"));
  if (version == nullptr) return info.Env().Null();
  Napi::Array results = Napi::Array::New(info.Env(), 3);
  for (uint32_t i = 0; i < 3; ++i) results.Set(i, Napi::Number::New(info.Env(), version()));
  return results;
}

// The first module's count of calls queued and not yet delivered.
Napi::Value QueuedCalls(const Napi::CallbackInfo& info) {
  using CountFn = size_t (*)(void);
  auto count = reinterpret_cast<CountFn>(Resolve(info, "wlan_watch_queued_calls"));
  if (count == nullptr) return info.Env().Null();
  return Napi::Number::New(info.Env(), static_cast<double>(count()));
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("apiVersion", Napi::Function::New(env, ApiVersion, "apiVersion"));
  exports.Set("queuedCalls", Napi::Function::New(env, QueuedCalls, "queuedCalls"));
  return exports;
}

}  // namespace

NODE_API_MODULE(symbol_probe, Init)
