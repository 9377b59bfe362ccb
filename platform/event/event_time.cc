#include "platform/event/event_time.h"

#include <chrono>

#include "platform/event/tick_clock.h"

namespace wifi {

namespace {

int64_t SystemNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

double NowMs() {
  static TickClock clock(TickClock::MachineTicks(), SystemNs, TickClock::MachineTrustsTicks());
  // Whole milliseconds, as the system clock's own count would give them.
  int64_t ms = clock.Now() / 1000000;
  return static_cast<double>(ms);
}

}  // namespace wifi
