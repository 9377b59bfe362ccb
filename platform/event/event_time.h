// The events' clock: an event's `time`, ms since the epoch.
#pragma once

#include <cstdint>

#include "platform/event/tick_clock.h"

namespace wifi {

// The system clock, ns since the epoch (std::chrono's).
int64_t SystemNs();

// Inline, with its clock: once per event, on the backend's thread.
inline double NowMs() {
  static TickClock clock(TickClock::MachineTicks(), SystemNs, TickClock::MachineTrustsTicks());
  // Whole milliseconds, as the system clock's own count would give them.
  int64_t ms = clock.Now() / 1000000;
  return static_cast<double>(ms);
}

// Read once, at the first Get: one time for an event queued in several
// places, and no clock read for one that none of them keeps.
class TimeOnce {
 public:
  double Get() {
    if (value == 0) value = NowMs();
    return value;
  }

 private:
  double value = 0;
};

}  // namespace wifi
