// The events' clock: an event's `time`, ms since the epoch.
#pragma once

#include <cstdint>

#include "platform/event/tick_clock.h"

namespace wifi {

// The system clock, ns since the epoch (std::chrono's).
int64_t SystemNs();

// The process's clock of events.
inline TickClock& EventClock() {
  static TickClock clock(TickClock::MachineTicks(), SystemNs, TickClock::MachineTrustsTicks());
  return clock;
}

// Inline: once per event, on the backend's thread.
inline double NowMs() {
  // Whole milliseconds, as the system clock's own count would give them.
  int64_t ms = EventClock().Now() / 1000000;
  return static_cast<double>(ms);
}

// Learns the counter's rate before events need it: system reads a
// calibration span apart until two rates agree (a few at most, some 20 ms),
// on the calling thread. True: the rate is known (false where the counter
// is not used). Without it, the first events of a burst read the system
// clock each, until their own reads have calibrated it.
bool PrimeEventClock();
// The same, once per process, on a thread of its own that ends with it
// (none where none can be started: events calibrate it as they come).
void PrimeEventClockSoon();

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
