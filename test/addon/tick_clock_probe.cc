// The events' clock on its own (platform/event/tick_clock.cc, built into
// this probe): a fake counter and system clock that the test moves, so that
// each read can be told apart as the system's or the counter's; and the
// machine's own clock, read in a loop.
#include <napi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/event/event_time.h"
#include "platform/event/tick_clock.h"

namespace {

using wifi::TickClock;

// Two ticks a nanosecond; the system clock is `offset` plus the counter's
// time, and a read of it moves the counter by `gap` ticks (an interrupted
// read when large).
uint64_t fakeTicks = 0;
int64_t offset = 0;
uint64_t gap = 0;
uint32_t systemReads = 0;

uint64_t FakeTicks() { return fakeTicks; }
int64_t FakeSystem() {
  ++systemReads;
  int64_t ns = offset + static_cast<int64_t>(fakeTicks / 2);
  fakeTicks += gap;
  return ns;
}

std::unique_ptr<TickClock> clock;

// start(trusted, ticks, offsetNs): a new clock over the fake sources.
void Start(const Napi::CallbackInfo& info) {
  fakeTicks = static_cast<uint64_t>(info[1].As<Napi::Number>().Int64Value());
  offset = info[2].As<Napi::Number>().Int64Value();
  gap = 0;
  systemReads = 0;
  clock = std::make_unique<TickClock>(FakeTicks, FakeSystem, info[0].As<Napi::Boolean>().Value());
}

// set({ ticks, step, gap }): moves the counter to `ticks`, steps the system
// clock by `step` ns, and sets the ticks a system read takes.
void Set(const Napi::CallbackInfo& info) {
  Napi::Object options = info[0].As<Napi::Object>();
  if (options.Has("ticks"))
    fakeTicks = static_cast<uint64_t>(options.Get("ticks").As<Napi::Number>().Int64Value());
  if (options.Has("step")) offset += options.Get("step").As<Napi::Number>().Int64Value();
  if (options.Has("gap"))
    gap = static_cast<uint64_t>(options.Get("gap").As<Napi::Number>().Int64Value());
}

// now() -> { ns, read, system }: the clock's reading, whether it read the
// system clock for it, and what the system clock says now.
Napi::Value Now(const Napi::CallbackInfo& info) {
  uint32_t before = systemReads;
  uint64_t ticks = fakeTicks;
  int64_t ns = clock->Now();
  Napi::Object out = Napi::Object::New(info.Env());
  out["ns"] = static_cast<double>(ns);
  out["read"] = systemReads != before;
  out["system"] = static_cast<double>(offset + static_cast<int64_t>(ticks / 2));
  return out;
}

// machine(ms) -> { first, last, backwards, calls, ticks }: the events' own
// clock read without a pause for `ms` of its own milliseconds; `backwards`
// counts readings below the one before; `ticks`: whether it reads the
// counter here.
Napi::Value Machine(const Napi::CallbackInfo& info) {
  double span = info[0].As<Napi::Number>().DoubleValue();
  double first = wifi::NowMs();
  double last = first;
  double calls = 1;
  double backwards = 0;
  while (last - first < span) {
    double now = wifi::NowMs();
    if (now < last) ++backwards;
    last = now;
    ++calls;
  }
  Napi::Object out = Napi::Object::New(info.Env());
  out["first"] = first;
  out["last"] = last;
  out["backwards"] = backwards;
  out["calls"] = calls;
  out["ticks"] = TickClock::MachineTicks() != nullptr && TickClock::MachineTrustsTicks();
  return out;
}

int64_t SystemMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// racing(threads, ms) -> readings of the events' own clock, on `threads`
// threads at once for `ms`, that fell more than a millisecond outside the
// system clock's reads around them.
Napi::Value Racing(const Napi::CallbackInfo& info) {
  int threads = info[0].As<Napi::Number>().Int32Value();
  int64_t span = info[1].As<Napi::Number>().Int64Value();
  std::atomic<uint64_t> outside{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < threads; ++i) {
    readers.emplace_back([&] {
      int64_t end = SystemMs() + span;
      for (int64_t before = SystemMs(); before < end; before = SystemMs()) {
        auto reading = static_cast<int64_t>(wifi::NowMs());
        int64_t after = SystemMs();
        if (reading < before - 1 || reading > after + 1) outside.fetch_add(1);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  return Napi::Number::New(info.Env(), static_cast<double>(outside.load()));
}

// prime() -> { calibrated, ticks }: the machine's clock of events primed on
// this thread, and whether it counts ticks at all.
Napi::Value Prime(const Napi::CallbackInfo& info) {
  Napi::Object out = Napi::Object::New(info.Env());
  out["calibrated"] = wifi::PrimeEventClock();
  out["ticks"] = TickClock::MachineTicks() != nullptr && TickClock::MachineTrustsTicks();
  return out;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports["start"] = Napi::Function::New(env, Start);
  exports["set"] = Napi::Function::New(env, Set);
  exports["now"] = Napi::Function::New(env, Now);
  exports["machine"] = Napi::Function::New(env, Machine);
  exports["racing"] = Napi::Function::New(env, Racing);
  exports["prime"] = Napi::Function::New(env, Prime);
  return exports;
}

}  // namespace

NODE_API_MODULE(tick_clock_probe, Init)
