// Places where the dispatcher's own tests stop a thread on purpose, to open
// a race window that the suite would otherwise reach once in thousands of
// runs. Compiled in only with WLAN_WATCH_DISPATCH_TEST_HOOKS, which the test
// build of the dispatcher alone defines; the module never has them.
#pragma once

#include <atomic>

namespace wlanwatch::testhooks {

using Hook = void (*)();

#ifdef WLAN_WATCH_DISPATCH_TEST_HOOKS
// Loop thread: the async handle has closed and the loop side has marked
// itself done, but still holds the core.
extern std::atomic<Hook> loopSideClosed;
// Cores constructed and not yet freed.
extern std::atomic<long> liveCores;
#endif

inline void AtLoopSideClosed() {
#ifdef WLAN_WATCH_DISPATCH_TEST_HOOKS
  if (Hook hook = loopSideClosed.load()) hook();
#endif
}

inline void CoreCreated() {
#ifdef WLAN_WATCH_DISPATCH_TEST_HOOKS
  liveCores.fetch_add(1);
#endif
}

inline void CoreFreed() {
#ifdef WLAN_WATCH_DISPATCH_TEST_HOOKS
  liveCores.fetch_sub(1);
#endif
}

}  // namespace wlanwatch::testhooks
