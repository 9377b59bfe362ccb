#include "platform/event/event_time.h"

#include <chrono>

namespace wifi {

int64_t SystemNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace wifi
