// The events' clock: an event's `time`, ms since the epoch.
#pragma once

namespace wifi {

double NowMs();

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
