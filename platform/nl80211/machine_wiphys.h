// Whether the machine has Wi-Fi radios (wiphys) that this process's network
// namespace may not hold: nl80211 lists only the caller's namespace's, so
// a sandbox sees none and cannot tell that from a machine without Wi-Fi.
// sysfs still can, read as any unprivileged process may.
#pragma once

#include <string>

namespace wlannl {

// True when sysfs under `sysfs` (the root, "/sys") shows a wiphy of the
// machine: an entry of class/ieee80211, which lists the wiphys of the
// namespace that sysfs was mounted in (the host's, for `unshare --net`),
// or a wiphy's rfkill switch in class/rfkill, which no namespace hides:
// its link runs through the wiphy's device (".../ieee80211/phy0/rfkill0"),
// readable where the device itself is hidden (a container's own sysfs).
bool MachineHasWiphys(const std::string& sysfs);

}  // namespace wlannl
