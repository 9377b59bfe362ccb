// The rfkill devices as sysfs shows them (/sys/class/rfkill/rfkillN): the
// phy a device belongs to (its parent device, of the ieee80211 class, and
// that phy's wiphy index) and its switches now.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "rfkill_events.h"

namespace wlannl {

// The wiphy index of rfkill device `idx`; none for a device of no phy, or
// one that is gone.
std::optional<uint32_t> RfkillWiphy(uint32_t idx);

// Its switches now, { soft, hard } (true: blocked); none where they cannot
// be read.
std::optional<std::pair<bool, bool>> RfkillSwitches(uint32_t idx);

// The radio of `wiphy` now, from the WLAN (and ALL) devices of that phy;
// none where sysfs has no such device or cannot be read.
std::optional<RadioSwitches> RadioOfWiphy(uint32_t wiphy);

}  // namespace wlannl
