// Failure injection for the tests of the service's exception safety: built
// only with WLAN_WATCH_TEST_HOOKS (npm test and the sanitizer builds), never
// into what ships, where every check is a constant false.
#pragma once

#include <cstdint>

namespace wlansim {

enum class FailurePoint : uint32_t {
  kThreadStart = 1,  // creating a thread (the service's, or a burst's)
  kQueue = 2,        // queueing a task for the service's threads
  kAllocate = 3,     // building the notifications of a change
};

#ifdef WLAN_WATCH_TEST_HOOKS
// Throws what that point throws when it fails (std::system_error for a
// thread, std::bad_alloc otherwise) if the test asked for a failure there.
void MaybeFail(FailurePoint point);
#else
inline void MaybeFail(FailurePoint /*point*/) {}
#endif

}  // namespace wlansim
