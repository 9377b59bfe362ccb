// Not on Windows, where the watcher uses the system's Native Wifi alone.
// What the stand-in tells the watcher, beside the Native Wifi API: which
// road its new sessions take, and the system's own event source. The
// watcher includes this by its path from the project's root, never
// through this folder (on Windows, this folder's wlanapi.h would hide the
// system's).
#pragma once

#include "platform/event/event_source.h"

#ifndef _WIN32
extern "C" {

// 1 when new Native Wifi sessions go to the simulated service (the
// controller started it, or WLAN_WATCH_SIMULATE=1 asks for it before the
// first open, which this call then starts), else 0: they go to the system's
// Wi-Fi stack.
__attribute__((visibility("default"))) int WlanWatchSessionsSimulated(void);

// A new source of the system's Wi-Fi events (Linux: nl80211), owned by the
// caller, who deletes it once closed; null where the system has none here,
// or out of memory. The watcher and the stand-in are built together and
// ship side by side, so the C++ object may cross the library's edge.
__attribute__((visibility("default"))) wifi::EventSource* WlanWatchNewSystemSource(void);
}
#endif
