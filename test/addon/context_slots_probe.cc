// The watcher's registration contexts on their own (platform/native_wifi/
// context_slots.cc, built into this probe, so its table is the probe's):
// what a callback finds with a context before and after it was given back,
// with its slot taken again, with every slot taken, and while another
// thread takes and gives back.
#include <napi.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/native_wifi/context_slots.h"

namespace nativewifi {
// Only its address matters to the slots.
class NativeWifiSource {};
}  // namespace nativewifi

namespace {

using nativewifi::NativeWifiSource;
namespace contexts = nativewifi::contexts;

// lifecycle() -> { open, given, old, reused, sameSlot }: what the context
// finds while taken and once given back, what it finds once the same slot
// names another source, and what the new context finds.
Napi::Value Lifecycle(const Napi::CallbackInfo& info) {
  NativeWifiSource a;
  NativeWifiSource b;
  uintptr_t first = contexts::Take(&a);
  bool open = first != 0 && contexts::Find(first) == &a;
  contexts::Give(first);
  bool given = contexts::Find(first) != nullptr;
  uintptr_t second = contexts::Take(&b);
  Napi::Object out = Napi::Object::New(info.Env());
  out["open"] = open;
  out["given"] = given;
  out["sameSlot"] = second != first && second % 1024 == first % 1024;
  out["old"] = contexts::Find(first) != nullptr;
  out["reused"] = contexts::Find(second) == &b;
  contexts::Give(second);
  return out;
}

// full() -> { taken, past, again }: contexts taken before one was refused
// (0), and whether one given back can be taken again.
Napi::Value Full(const Napi::CallbackInfo& info) {
  NativeWifiSource source;
  std::vector<uintptr_t> taken;
  for (uintptr_t context = contexts::Take(&source); context != 0;
       context = contexts::Take(&source)) {
    taken.push_back(context);
  }
  Napi::Object out = Napi::Object::New(info.Env());
  out["taken"] = static_cast<double>(taken.size());
  contexts::Give(taken.back());
  taken.back() = contexts::Take(&source);
  out["again"] = taken.back() != 0 && contexts::Find(taken.back()) == &source;
  for (uintptr_t context : taken) contexts::Give(context);
  return out;
}

// racing(rounds) -> finds that named a source other than the context's:
// one thread takes and gives back slots for two sources in turn while
// another looks up every context it was told of.
Napi::Value Racing(const Napi::CallbackInfo& info) {
  const int rounds = info[0].As<Napi::Number>().Int32Value();
  NativeWifiSource sources[2];
  std::atomic<uintptr_t> told[2] = {{0}, {0}};
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread finder([&] {
    while (!done.load()) {
      for (int i = 0; i < 2; ++i) {
        NativeWifiSource* found = contexts::Find(told[i].load());
        if (found != nullptr && found != &sources[i]) wrong.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < rounds; ++round) {
    int i = round % 2;
    uintptr_t context = contexts::Take(&sources[i]);
    told[i].store(context);
    contexts::Give(context);
  }
  done.store(true);
  finder.join();
  return Napi::Number::New(info.Env(), wrong.load());
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports["lifecycle"] = Napi::Function::New(env, Lifecycle);
  exports["full"] = Napi::Function::New(env, Full);
  exports["racing"] = Napi::Function::New(env, Racing);
  return exports;
}

}  // namespace

NODE_API_MODULE(context_slots_probe, Init)
