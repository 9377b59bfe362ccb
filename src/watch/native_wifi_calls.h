// Everything the watcher calls of the system: Native Wifi through the
// first module's header, and on Windows the IP helper's alias lookup
// (the stand-in answers for it elsewhere).
#pragma once

#include "wlan/native_wifi.h"

#ifdef _WIN32
#include <iphlpapi.h>
#include <netioapi.h>
#endif
