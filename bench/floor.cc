// The floor: the loop thread builds the listener's arguments as the module
// does and calls the listener itself, in a tight loop: no threads, no queue.
#include <napi.h>
#include <uv.h>

#include <cstdint>
#include <exception>
#include <memory>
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

// runMakeCallback(listener, count): returns at once; the calls follow from
// a libuv callback of their own, as the dispatcher's drain runs, each one
// made as the dispatcher makes it, through FunctionReference::MakeCallback.
// The difference to run() is then the price of that call alone.
class MakeCallbackRun {
 public:
  static void Start(const Napi::CallbackInfo& info) {
    Napi::Env env = info.Env();
    uv_loop_t* loop = nullptr;
    if (napi_get_uv_event_loop(env, &loop) != napi_ok) throw Napi::Error::New(env);
    // Owned by its async handle from here on, freed when libuv has closed it.
    auto run = std::make_unique<MakeCallbackRun>(info);
    if (uv_async_init(loop, &run->async, OnSignal) != 0) {
      throw Napi::Error::New(env, "uv_async_init failed");
    }
    run->async.data = run.get();
    uv_async_send(&run.release()->async);
  }

  explicit MakeCallbackRun(const Napi::CallbackInfo& info)
      : env(info.Env()),
        listener(Napi::Persistent(info[0].As<Napi::Function>())),
        self(Napi::Persistent(Napi::Object::New(info.Env()))),
        count(static_cast<uint64_t>(info[1].As<Napi::Number>().DoubleValue())) {}

 private:
  static void OnSignal(uv_async_t* handle) {
    auto* run = static_cast<MakeCallbackRun*>(handle->data);
    try {
      run->CallAll();
    } catch (const std::exception& e) {
      napi_fatal_error("", NAPI_AUTO_LENGTH, e.what(), NAPI_AUTO_LENGTH);
    }
    uv_close(reinterpret_cast<uv_handle_t*>(handle), OnClosed);
  }

  static void OnClosed(uv_handle_t* handle) {
    std::unique_ptr<MakeCallbackRun> run(static_cast<MakeCallbackRun*>(handle->data));
  }

  void CallAll() {
    std::vector<napi_value> args;
    for (uint64_t i = 0; i < count; ++i) {
      Napi::HandleScope scope(env);
      args.assign({env.Null(), wlanwatchbench::EventRecord(env, CodeAt(i))});
      listener.MakeCallback(self.Value(), args);
    }
  }

  Napi::Env env;
  Napi::FunctionReference listener;
  Napi::ObjectReference self;
  uint64_t count;
  uv_async_t async{};
};

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("run", Napi::Function::New(env, Run, "run"));
  exports.Set("runMakeCallback",
              Napi::Function::New(env, MakeCallbackRun::Start, "runMakeCallback"));
  return exports;
}

}  // namespace

NODE_API_MODULE(wlan_watch_floor, Init)
