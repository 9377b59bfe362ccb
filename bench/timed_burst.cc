// Paced bursts from the simulated service that hand back the service
// thread's clock reading just before each call, and that clock itself.
#include <napi.h>

#include <chrono>
#include <cstdint>

#include "wlansim.h"

namespace {

// now(): the steady clock the service stamps its calls with, in ns.
Napi::Value Now(const Napi::CallbackInfo& info) {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return Napi::BigInt::New(
      info.Env(),
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

// start(times, intervalNs): one service thread calls every registration
// times.length times, one round every intervalNs, cycling through codes 7,
// 10 and 21, and writes each round's call time into `times` (a
// BigUint64Array). Returns at once; the caller keeps `times` alive until
// every call has been delivered.
void Start(const Napi::CallbackInfo& info) {
  Napi::TypedArrayOf<uint64_t> times = info[0].As<Napi::TypedArrayOf<uint64_t>>();
  static const uint32_t codes[] = {7, 10, 21};
  WlanSimBurstOptions options{};
  options.threads = 1;
  options.perThread = times.ElementLength();
  options.source = 8;
  options.codes = codes;
  options.codeCount = 3;
  options.background = 1;
  options.intervalNs = static_cast<uint64_t>(info[1].As<Napi::Number>().DoubleValue());
  options.callTimes = times.Data();
  WlanSimBurst(&options);
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("now", Napi::Function::New(env, Now, "now"));
  exports.Set("start", Napi::Function::New(env, Start, "start"));
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_watch_timed_burst, Init)
