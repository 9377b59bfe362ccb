// The Windows system error code by which a failure of the backend (an
// errno) is reported: both the Native Wifi stand-in and the watcher give
// Linux's failures the codes that the same failure has on Windows (Microsoft:
// System Error Codes), as docs/watch.md lists them.
#pragma once

#include <cstdint>

namespace wlannl {

constexpr uint32_t kErrorNotEnoughMemory = 8;      // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kErrorNotSupported = 50;        // ERROR_NOT_SUPPORTED
constexpr uint32_t kErrorServiceNotActive = 1062;  // ERROR_SERVICE_NOT_ACTIVE

// ENOTSUP: nl80211 offers no group the backend needs. Out of memory or
// descriptors: ERROR_NOT_ENOUGH_MEMORY. Anything else (no generic netlink,
// no nl80211 because no Wi-Fi driver is loaded, a kernel that does not
// answer): there is no Wi-Fi service to talk to.
uint32_t SystemErrorOf(int error);

}  // namespace wlannl
