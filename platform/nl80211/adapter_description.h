// What sysfs tells of an interface. An adapter's description, as Windows gives one of each adapter:
// the driver bound to the interface's device and the name of its wiphy
// ("mac80211_hwsim (phy1)"), as far as sysfs has them, or the wiphy alone.
#pragma once

#include <string>

#include "event_maker.h"

namespace wlannl {

std::string DescribeAdapter(const InterfaceState& state);

// Whether the interface's operational state is up now, as sysfs has it
// (/sys/class/net/<name>/operstate; the kernel's RFC 2863 state).
bool LinkIsUp(const InterfaceState& state);

// Whether an associated interface is usable yet: its link up, or no sysfs
// to say otherwise.
bool Authorized(const InterfaceState& state);

}  // namespace wlannl
