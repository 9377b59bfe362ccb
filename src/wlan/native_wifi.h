// The Native Wifi client API: the system's on Windows, our stand-in
// elsewhere. The module cannot tell them apart.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wlanapi.h>
#else
#include "wlanapi.h"
#endif
