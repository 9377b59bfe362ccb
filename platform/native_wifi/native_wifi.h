// The Native Wifi client API: the system's on Windows, our stand-in
// elsewhere. The modules cannot tell them apart.
//
// Windows: the declarations are the system's, and the calls are bound at run
// time to wlanapi.dll and iphlpapi.dll of the system folder alone
// (native_wifi_system32.cc), never to a copy beside the module; without the
// library each call fails with ERROR_MOD_NOT_FOUND.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wlanapi.h>
#ifdef __MINGW32__
#include "platform/native_wifi/native_wifi_mingw.h"
#endif
// The IP helper's ConvertInterfaceGuidToLuid and ConvertInterfaceLuidToAlias.
#include <iphlpapi.h>
#else
#include "wlanapi.h"
#endif
