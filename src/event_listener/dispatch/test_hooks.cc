// The test build's hook points (see the header).
#include "event_listener/dispatch/test_hooks.h"

namespace wlanwatch::testhooks {

std::atomic<Hook> loopSideClosed{nullptr};
std::atomic<long> liveCores{0};

}  // namespace wlanwatch::testhooks
