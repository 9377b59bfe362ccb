#include "platform/event/event_time.h"

#include <chrono>

namespace wifi {

double NowMs() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace wifi
