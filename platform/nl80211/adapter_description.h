// An adapter's description, as Windows gives one of each adapter: the
// driver bound to the interface's device and the name of its wiphy
// ("mac80211_hwsim (phy1)"), as far as sysfs has them, or the wiphy alone.
#pragma once

#include <string>

#include "event_maker.h"

namespace wlannl {

std::string DescribeAdapter(const InterfaceState& state);

}  // namespace wlannl
