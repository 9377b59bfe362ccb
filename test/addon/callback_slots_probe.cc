// The stand-in's callback slots on their own (platform/wlanapi/
// callback_slots.cc, built into this probe with its test hooks): whether a
// wait for one handle's callbacks returns while a thread is inside one of
// them, with another handle's callback nested in it.
#include <napi.h>

#include <atomic>
#include <thread>

#include "callback_slots.h"

namespace wlanstandin {
// Only its address matters to the slots.
class ClientGate {};
}  // namespace wlanstandin

namespace {

using wlanstandin::CallbackScope;
using wlanstandin::ClientGate;

// nestedWaitReturnedInside() -> whether WaitUntilNoCallbackOf(A) returned
// while a thread was inside A's callback, with B's nested in it. Ordered by
// events alone: the inner thread stays in both until the waiter has either
// returned or looked at the slots twice since it began.
Napi::Value NestedWaitReturnedInside(const Napi::CallbackInfo& info) {
  ClientGate a;
  ClientGate b;
  std::atomic<bool> nested{false};
  std::atomic<bool> started{false};
  std::atomic<uint64_t> base{0};
  std::atomic<bool> returned{false};
  std::atomic<bool> returnedInside{false};
  std::atomic<bool> enteredBoth{false};
  std::thread inner([&] {
    CallbackScope outer(&a);
    {
      CallbackScope inside(&b);
      enteredBoth.store(outer.entered() && inside.entered());
      nested.store(true);
      while (!started.load()) std::this_thread::yield();
      while (!returned.load() && wlanstandin::WaitScans() < base.load() + 2) {
        std::this_thread::yield();
      }
      returnedInside.store(returned.load());
    }
    // Back in A alone: still inside, and still waited for.
    while (!returned.load() && wlanstandin::WaitScans() < base.load() + 4) {
      std::this_thread::yield();
    }
    if (returned.load()) returnedInside.store(true);
  });
  while (!nested.load()) std::this_thread::yield();
  base.store(wlanstandin::WaitScans());
  std::thread waiter([&] {
    wlanstandin::WaitUntilNoCallbackOf(&a);
    returned.store(true);
  });
  started.store(true);
  inner.join();
  waiter.join();
  if (!enteredBoth.load()) throw Napi::Error::New(info.Env(), "a scope got no slot");
  return Napi::Boolean::New(info.Env(), returnedInside.load());
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("nestedWaitReturnedInside",
              Napi::Function::New(env, NestedWaitReturnedInside, "nestedWaitReturnedInside"));
  return exports;
}

}  // namespace

NODE_API_MODULE(callback_slots_probe, Init)
