// The floor: the loop thread builds the listener's arguments as the module
// does and calls the listener itself, in a tight loop: no threads, no queue.
#include <napi.h>

#include <cstdint>
#include <vector>

#include "event_record.h"

namespace {

using wlanwatchbench::EventCode;

// Codes 7, 10, 21 in turn, as the benchmark's bursts send them.
const EventCode& CodeAt(uint64_t i) {
  static const EventCode* const codes[] = {&wlanwatchbench::kScanComplete,
                                           &wlanwatchbench::kConnectionComplete,
                                           &wlanwatchbench::kDisconnected};
  return *codes[i % 3];
}

// run(listener, count): a plain call each time.
void Run(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Function listener = info[0].As<Napi::Function>();
  auto count = static_cast<uint64_t>(info[1].As<Napi::Number>().DoubleValue());
  // `this` for every call, as the module gives its listener one of its own.
  Napi::Object self = Napi::Object::New(env);
  for (uint64_t i = 0; i < count; ++i) {
    Napi::HandleScope scope(env);
    listener.Call(self, {env.Null(), wlanwatchbench::EventRecord(env, CodeAt(i))});
  }
}

// runMakeCallback(listener, count): each call made as the module's
// dispatcher makes it, through FunctionReference::MakeCallback, so that the
// difference to run() is the price of that call alone.
void RunMakeCallback(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::FunctionReference listener = Napi::Persistent(info[0].As<Napi::Function>());
  auto count = static_cast<uint64_t>(info[1].As<Napi::Number>().DoubleValue());
  Napi::ObjectReference self = Napi::Persistent(Napi::Object::New(env));
  std::vector<napi_value> args;
  for (uint64_t i = 0; i < count; ++i) {
    Napi::HandleScope scope(env);
    args.assign({env.Null(), wlanwatchbench::EventRecord(env, CodeAt(i))});
    listener.MakeCallback(self.Value(), args);
  }
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("run", Napi::Function::New(env, Run, "run"));
  exports.Set("runMakeCallback", Napi::Function::New(env, RunMakeCallback, "runMakeCallback"));
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_watch_floor, Init)
