// JavaScript access to the simulated Wi-Fi service. Loading it starts the
// service. Arguments are checked by sim/index.js; this layer only converts.
#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wlansim.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

uint32_t U32(const Napi::CallbackInfo& info, size_t i) {
  return info[i].As<Napi::Number>().Uint32Value();
}

uint64_t U64(const Napi::CallbackInfo& info, size_t i) {
  return static_cast<uint64_t>(info[i].As<Napi::Number>().DoubleValue());
}

void SetOpenResult(const Napi::CallbackInfo& info) { WlanSimSetOpenResult(U32(info, 0)); }

void SetRegisterResult(const Napi::CallbackInfo& info) { WlanSimSetRegisterResult(U32(info, 0)); }

void SetLocationConsent(const Napi::CallbackInfo& info) {
  WlanSimSetLocationConsent(info[0].As<Napi::Boolean>().Value() ? 1 : 0);
}

void SetHandleLimit(const Napi::CallbackInfo& info) { WlanSimSetHandleLimit(U32(info, 0)); }

// stopService(tell)
void StopService(const Napi::CallbackInfo& info) {
  if (info[0].ToBoolean().Value()) {
    WlanSimStopService();
  } else {
    WlanSimStopServiceUntold();
  }
}

void StartService(const Napi::CallbackInfo&) { WlanSimStartService(); }

Napi::Value Notify(const Napi::CallbackInfo& info) {
  uint64_t calls = WlanSimNotify(1, U32(info, 0), U32(info, 1), U64(info, 2));
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
}

Napi::Value NotifyNull(const Napi::CallbackInfo& info) {
  uint64_t calls = WlanSimNotify(0, 0, 0, U64(info, 0));
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
}

Napi::Error BurstError(Napi::Env env, uint32_t code) {
  Napi::Error error = Napi::Error::New(env, "burst: its threads could not be started");
  error.Set("code", Napi::String::New(env, "ERROR_NOT_ENOUGH_MEMORY"));
  error.Set("errno", Napi::Number::New(env, code));
  return error;
}

Napi::Value Burst(const Napi::CallbackInfo& info) {
  Napi::Array codeArray = info[3].As<Napi::Array>();
  std::vector<uint32_t> codes(codeArray.Length());
  for (uint32_t i = 0; i < codeArray.Length(); ++i) {
    codes[i] = codeArray.Get(i).As<Napi::Number>().Uint32Value();
  }
  WlanSimBurstOptions options{};
  options.threads = U32(info, 0);
  options.perThread = U64(info, 1);
  options.source = U32(info, 2);
  options.codes = codes.data();
  options.codeCount = codes.size();
  options.background = info[4].As<Napi::Boolean>().Value() ? 1 : 0;
  WlanSimBurstResult result = WlanSimBurst(&options);
  if (result.error != 0) throw BurstError(info.Env(), result.error);
  if (options.background) return info.Env().Undefined();
  Napi::Object out = Napi::Object::New(info.Env());
  out.Set("calls", Napi::Number::New(info.Env(), static_cast<double>(result.calls)));
  out.Set("nsPerCall", Napi::Number::New(info.Env(), result.nsPerCall));
  return out;
}

Napi::Value Stats(const Napi::CallbackInfo& info) {
  WlanSimStats stats = WlanSimGetStats();
  Napi::Object out = Napi::Object::New(info.Env());
  out.Set("openHandles", Napi::Number::New(info.Env(), static_cast<double>(stats.openHandles)));
  out.Set("registrations", Napi::Number::New(info.Env(), static_cast<double>(stats.registrations)));
  out.Set("callbacks", Napi::Number::New(info.Env(), static_cast<double>(stats.callbacks)));
  return out;
}

void Reset(const Napi::CallbackInfo&) { WlanSimReset(); }

// GUIDs cross as lowercase text without braces; sim/index.js has checked
// their form.
WlanSimGuid ParseGuid(const std::string& text) {
  // 32 hex digits in groups of 8-4-4-4-12: the bytes of Data1, Data2 and
  // Data3 as numbers, then Data4's eight in order.
  uint8_t bytes[16] = {};
  size_t digits = 0;
  for (char ch : text) {
    int value = -1;
    if (ch >= '0' && ch <= '9') value = ch - '0';
    if (ch >= 'a' && ch <= 'f') value = ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') value = ch - 'A' + 10;
    if (value < 0 || digits >= 32) continue;
    bytes[digits / 2] = static_cast<uint8_t>((bytes[digits / 2] << 4) | value);
    ++digits;
  }
  WlanSimGuid guid{};
  guid.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
               bytes[3];
  guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

std::string FormatGuid(const WlanSimGuid& guid) {
  char text[37];
  (void)std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                      guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                      guid.Data4[6], guid.Data4[7]);
  return text;
}

// An interface argument: a GUID string, or null for the first interface.
struct InterfaceArg {
  explicit InterfaceArg(const Napi::Value& value) : given(value.IsString()) {
    if (given) guid = ParseGuid(value.As<Napi::String>().Utf8Value());
  }
  const WlanSimGuid* get() const { return given ? &guid : nullptr; }
  bool given;
  WlanSimGuid guid{};
};

Napi::Number Code(const Napi::CallbackInfo& info, uint32_t code) {
  return Napi::Number::New(info.Env(), code);
}

// addInterface(guid, name, description) -> code
Napi::Value AddInterface(const Napi::CallbackInfo& info) {
  WlanSimGuid guid = ParseGuid(info[0].As<Napi::String>().Utf8Value());
  std::string name = info[1].As<Napi::String>().Utf8Value();
  std::string description = info[2].As<Napi::String>().Utf8Value();
  return Code(info, WlanSimAddInterface(&guid, name.c_str(), description.c_str()));
}

Napi::Value RemoveInterface(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  return Code(info, WlanSimRemoveInterface(target.get()));
}

// findInterface(name) -> guid string, or the error code
Napi::Value FindInterface(const Napi::CallbackInfo& info) {
  WlanSimGuid guid{};
  uint32_t result = WlanSimFindInterface(info[0].As<Napi::String>().Utf8Value().c_str(), &guid);
  if (result != 0) return Code(info, result);
  return Napi::String::New(info.Env(), FormatGuid(guid));
}

// connect(guid | null, ssid Buffer, bssid Buffer | null, profile | null, reason,
//         failedAttempts) -> code
Napi::Value Connect(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  auto ssid = info[1].As<Napi::Buffer<uint8_t>>();
  std::string profile = info[3].IsString() ? info[3].As<Napi::String>().Utf8Value() : "";
  WlanSimConnectOptions options{};
  options.guid = target.get();
  options.ssid = ssid.Data();
  options.ssidLength = static_cast<uint32_t>(ssid.Length());
  if (info[2].IsBuffer()) {
    auto bssid = info[2].As<Napi::Buffer<uint8_t>>();
    for (size_t i = 0; i < sizeof options.bssid && i < bssid.Length(); ++i) {
      options.bssid[i] = bssid.Data()[i];
    }
    options.hasBssid = 1;
  }
  options.profile = info[3].IsString() ? profile.c_str() : nullptr;
  options.reason = U32(info, 4);
  options.failedAttempts = U32(info, 5);
  return Code(info, WlanSimConnect(&options));
}

Napi::Value Disconnect(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  return Code(info, WlanSimDisconnect(target.get(), U32(info, 1)));
}

Napi::Value Roam(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  auto bssid = info[1].As<Napi::Buffer<uint8_t>>();
  uint8_t next[6] = {};
  for (size_t i = 0; i < sizeof next && i < bssid.Length(); ++i) next[i] = bssid.Data()[i];
  return Code(info, WlanSimRoamWithReason(target.get(), next, U32(info, 2)));
}

// setRadio(guid | null, software, hardware) -> code; DOT11_RADIO_STATE values
Napi::Value SetRadio(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  return Code(info, WlanSimSetRadio(target.get(), U32(info, 1), U32(info, 2)));
}

// replayRecord(source, code, guid | null, payload Buffer | null) -> callback calls
Napi::Value ReplayRecord(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[2]);
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (info[3].IsBuffer()) {
    auto payload = info[3].As<Napi::Buffer<uint8_t>>();
    data = payload.Data();
    size = static_cast<uint32_t>(payload.Length());
  }
  uint64_t calls = WlanSimNotifyRecord(U32(info, 0), U32(info, 1), target.get(), data, size);
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
}

Napi::Value Scan(const Napi::CallbackInfo& info) {
  InterfaceArg target(info[0]);
  return Code(info, WlanSimScan(target.get(), U32(info, 1)));
}

void ResetState(const Napi::CallbackInfo&) { WlanSimResetState(); }

// The first module's count of calls queued and not yet delivered, read from
// the module loaded from the path given (the one Node handed its loader),
// through the function it exports for this (src/event_listener/module/module.cc); 0 when
// no module is loaded from there, since none can have queued anything. The
// module is looked up, never loaded: on Linux dlopen with RTLD_NOLOAD; on
// Windows GetModuleHandleW, which finds a module already mapped into the
// process by its name ("GetModuleHandleW function (libloaderapi.h)").
Napi::Value QueuedCalls(const Napi::CallbackInfo& info) {
  using CountFn = size_t (*)(void);
  const char* name = "wlan_watch_queued_calls";
#ifdef _WIN32
  std::u16string path = info[0].As<Napi::String>().Utf16Value();
  // Not counted as a reference: Node never unloads an add-on.
  HMODULE module = GetModuleHandleW(reinterpret_cast<const wchar_t*>(path.c_str()));
  if (module == nullptr) return Napi::Number::New(info.Env(), 0);
  auto count = reinterpret_cast<CountFn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  size_t queued = count == nullptr ? 0 : count();
#else
  std::string path = info[0].As<Napi::String>().Utf8Value();
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (module == nullptr) return Napi::Number::New(info.Env(), 0);
  auto count = reinterpret_cast<CountFn>(dlsym(module, name));
  size_t queued = count == nullptr ? 0 : count();
  // Drops only the reference this dlopen took: Node's keeps the module.
  dlclose(module);
#endif
  // A module without the count is not this build's: settle() could not
  // tell when it has delivered.
  if (count == nullptr) {
    throw Napi::Error::New(
        info.Env(),
        "settle: the module " + info[0].As<Napi::String>().Utf8Value() + " exports no " + name);
  }
  return Napi::Number::New(info.Env(), static_cast<double>(queued));
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  WlanSimStart();
  exports.Set("setOpenResult", Napi::Function::New(env, SetOpenResult, "setOpenResult"));
  exports.Set("setRegisterResult",
              Napi::Function::New(env, SetRegisterResult, "setRegisterResult"));
  exports.Set("notify", Napi::Function::New(env, Notify, "notify"));
  exports.Set("notifyNull", Napi::Function::New(env, NotifyNull, "notifyNull"));
  exports.Set("burst", Napi::Function::New(env, Burst, "burst"));
  exports.Set("stats", Napi::Function::New(env, Stats, "stats"));
  exports.Set("reset", Napi::Function::New(env, Reset, "reset"));
  exports.Set("addInterface", Napi::Function::New(env, AddInterface, "addInterface"));
  exports.Set("removeInterface", Napi::Function::New(env, RemoveInterface, "removeInterface"));
  exports.Set("findInterface", Napi::Function::New(env, FindInterface, "findInterface"));
  exports.Set("connect", Napi::Function::New(env, Connect, "connect"));
  exports.Set("disconnect", Napi::Function::New(env, Disconnect, "disconnect"));
  exports.Set("roam", Napi::Function::New(env, Roam, "roam"));
  exports.Set("scan", Napi::Function::New(env, Scan, "scan"));
  exports.Set("resetState", Napi::Function::New(env, ResetState, "resetState"));
  exports.Set("queuedCalls", Napi::Function::New(env, QueuedCalls, "queuedCalls"));
  exports.Set("setLocationConsent",
              Napi::Function::New(env, SetLocationConsent, "setLocationConsent"));
  exports.Set("setHandleLimit", Napi::Function::New(env, SetHandleLimit, "setHandleLimit"));
  exports.Set("stopService", Napi::Function::New(env, StopService, "stopService"));
  exports.Set("startService", Napi::Function::New(env, StartService, "startService"));
  exports.Set("setRadio", Napi::Function::New(env, SetRadio, "setRadio"));
  exports.Set("replayRecord", Napi::Function::New(env, ReplayRecord, "replayRecord"));
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_sim, Init)
