// JavaScript access to the simulated Wi-Fi service. Loading it starts the
// service. Arguments are checked by sim/index.js; this layer only converts.
#include <napi.h>

#include <cstdint>
#include <vector>

#include "wlansim.h"

namespace {

uint32_t U32(const Napi::CallbackInfo& info, size_t i) {
  return info[i].As<Napi::Number>().Uint32Value();
}

uint64_t U64(const Napi::CallbackInfo& info, size_t i) {
  return static_cast<uint64_t>(info[i].As<Napi::Number>().DoubleValue());
}

void SetOpenResult(const Napi::CallbackInfo& info) { WlanSimSetOpenResult(U32(info, 0)); }

void SetRegisterResult(const Napi::CallbackInfo& info) { WlanSimSetRegisterResult(U32(info, 0)); }

Napi::Value Notify(const Napi::CallbackInfo& info) {
  uint64_t calls = WlanSimNotify(1, U32(info, 0), U32(info, 1), U64(info, 2));
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
}

Napi::Value NotifyNull(const Napi::CallbackInfo& info) {
  uint64_t calls = WlanSimNotify(0, 0, 0, U64(info, 0));
  return Napi::Number::New(info.Env(), static_cast<double>(calls));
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
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_sim, Init)
