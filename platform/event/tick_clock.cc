#include "platform/event/tick_clock.h"

#include <cmath>
#include <fstream>
#include <string>

#if defined(__linux__) && defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace wifi {

namespace {

// Two counter reads further apart than this around one system read (a few
// µs at any rate we accept) were interrupted: the pair tells nothing.
constexpr uint64_t kPairTicks = 20000;
// Rates outside 100 MHz to 10 GHz are taken for a clock that moved.
constexpr double kSlowestNsPerTick = 10.0;
constexpr double kFastestNsPerTick = 0.1;
constexpr double kAgreement = 1e-3;

#if defined(__linux__) && defined(__x86_64__)
uint64_t ReadTsc() { return __rdtsc(); }
#endif

}  // namespace

TickClock::TickSource TickClock::MachineTicks() {
#if defined(__linux__) && defined(__x86_64__)
  return ReadTsc;
#else
  return nullptr;
#endif
}

bool TickClock::MachineTrustsTicks() {
#if defined(__linux__) && defined(__x86_64__)
  // The kernel picks tsc only where it found the counter invariant and in
  // step across CPUs (its own clock reads then go through it as well).
  static const bool trusted = [] {
    std::ifstream file("/sys/devices/system/clocksource/clocksource0/current_clocksource");
    std::string name;
    return static_cast<bool>(file >> name) && name == "tsc";
  }();
  return trusted;
#else
  return false;
#endif
}

int64_t TickClock::Sample() {
  uint64_t at = 0;
  int64_t ns = Read(&at);
  if (at == 0) return ns;
  Calibrate(at, ns);
  if (windowTicks.load(std::memory_order_relaxed) != 0) Publish(at, ns);
  return ns;
}

int64_t TickClock::Read(uint64_t* at) {
  uint64_t before = ticks();
  int64_t ns = system();
  uint64_t after = ticks();
  *at = after >= before && after - before <= kPairTicks ? before + (after - before) / 2 : 0;
  return ns;
}

void TickClock::Calibrate(uint64_t at, int64_t ns) {
  if (windowTicks.load(std::memory_order_acquire) != 0) return;
  if (calibrating.test_and_set(std::memory_order_acquire)) return;
  if (baseTicks == 0 || at <= baseTicks || ns <= baseNs) {
    baseTicks = at;
    baseNs = ns;
  } else if (ns - baseNs >= kCalibrationNs) {
    double rate = static_cast<double>(ns - baseNs) / static_cast<double>(at - baseTicks);
    if (rate < kFastestNsPerTick || rate > kSlowestNsPerTick) {
      lastRate = 0;
    } else if (lastRate != 0 && std::fabs(rate / lastRate - 1) < kAgreement) {
      // Two spans agree: no step of the clock in either.
      nsPerTick.store(rate, std::memory_order_relaxed);
      windowTicks.store(static_cast<uint64_t>(kWindowNs / rate), std::memory_order_release);
    } else {
      lastRate = rate;
    }
    baseTicks = at;
    baseNs = ns;
  }
  calibrating.clear(std::memory_order_release);
}

void TickClock::Publish(uint64_t at, int64_t ns) {
  uint32_t seen = sequence.load(std::memory_order_relaxed);
  // Another thread writing: its anchor will do.
  if ((seen & 1) != 0 ||
      !sequence.compare_exchange_strong(seen, seen + 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
    return;
  }
  anchorTicks.store(at, std::memory_order_release);
  anchorNs.store(ns, std::memory_order_release);
  sequence.store(seen + 2, std::memory_order_release);
}

}  // namespace wifi
