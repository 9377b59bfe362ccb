// Not on Windows. What the stand-in tells both modules beside the Native
// Wifi API: that the system's Wi-Fi stack answers this process but none
// of the machine's radios is in its network namespace, so its sessions
// open and hear nothing. Included by its path from the project's root,
// as system_source.h is.
#pragma once

#ifndef _WIN32
extern "C" {

// 1 for the first caller in the process once a session of the system's
// stack (or a listing of its interfaces) found so, else 0: the process is
// told once, whichever module asks.
__attribute__((visibility("default"))) int WlanWatchClaimNamespaceNotice(void);
}
#endif
