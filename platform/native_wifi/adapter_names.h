// Adapters' names (the alias, "Wi-Fi") and descriptions, as Native Wifi
// and the IP helper give them. Blocking system calls: never on a JS thread
// for a record, never under a lock that a notification thread takes.
#pragma once

#include <string>
#include <vector>

#include "platform/native_wifi/native_wifi.h"

namespace nativewifi {

struct NamedAdapter {
  GUID guid{};
  std::string name;         // UTF-8; empty: no alias
  std::string description;  // UTF-8; empty: none
};

// The interface's alias (ConvertInterfaceGuidToLuid, then
// ConvertInterfaceLuidToAlias), UTF-8; empty when the IP helper knows none.
std::string AdapterAlias(const GUID& guid);

// WlanEnumInterfaces on `handle`, each adapter with its alias; returns the
// enumeration's result.
DWORD EnumerateAdapters(HANDLE handle, std::vector<NamedAdapter>* adapters);

#ifdef WLAN_WATCH_TEST_HOOKS
// Tests: while held, every look-up above waits (the names source stalls).
void HoldNames(bool held);
#endif

}  // namespace nativewifi
