// The GUID by which the stand-in names a Linux Wi-Fi interface, as Windows
// names an adapter: made from the interface's name alone, so that it stays
// the same across reboots, driver and stack reloads and MAC address
// changes, and every process computes the same one.
#pragma once

#include <string>

#include "wlanapi.h"

namespace wlannl {

// The name-based (version 5, SHA-1) UUID of `name` in the namespace
// 7b0e3c52-9f1d-4a8e-b6c4-2d5f8e1a9c37, as a GUID (Data1 to Data3 are the
// UUID's first fields, read big-endian).
GUID InterfaceGuid(const std::string& name);

bool SameGuid(const GUID& a, const GUID& b);

}  // namespace wlannl
