#include "platform/event/event_time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace wifi {

int64_t SystemNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool PrimeEventClock() {
  TickClock& clock = EventClock();
  if (!clock.Usable()) return false;
  // A little over the span, so that sleeping short cannot make one too short.
  constexpr auto kPause = std::chrono::nanoseconds(TickClock::kCalibrationNs * 6 / 5);
  // Three samples make two spans; the rest are for a span cut by a step of
  // the clock or an interrupted read.
  constexpr int kMostSamples = 6;
  for (int i = 0; i < kMostSamples && !clock.Calibrated(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kPause);
    clock.Sample();
  }
  return clock.Calibrated();
}

void PrimeEventClockSoon() {
  static std::atomic<bool> started{false};
  if (started.exchange(true) || !EventClock().Usable()) return;
  try {
    std::thread([] { PrimeEventClock(); }).detach();
  } catch (...) {
    // No thread: the events' own reads calibrate it.
  }
}

}  // namespace wifi
