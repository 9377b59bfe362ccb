// The memory that WlanEnumInterfaces and WlanQueryInterface hand out, built
// from a backend's own view of its interfaces. It is allocated with malloc
// and freed by WlanFreeMemory, the one free the caller may use.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wlanapi.h"

namespace wlanstandin {

struct InterfaceView {
  GUID guid{};
  std::string description;  // UTF-8
  WLAN_INTERFACE_STATE state = wlan_interface_state_disconnected;
};

struct ConnectionView {
  std::vector<uint8_t> ssid;  // at most DOT11_SSID_MAX_LENGTH bytes
  std::array<uint8_t, 6> bssid{};
  std::string profile;  // UTF-8, may be empty
};

DWORD AllocateInterfaceList(const std::vector<InterfaceView>& interfaces,
                            PWLAN_INTERFACE_INFO_LIST* list);
DWORD AllocateConnectionAttributes(const ConnectionView& connection, DWORD* size, PVOID* data);
DWORD AllocateInterfaceState(WLAN_INTERFACE_STATE state, DWORD* size, PVOID* data);
// WLAN_RADIO_STATE of an interface with one PHY.
DWORD AllocateRadioState(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware, DWORD* size,
                         PVOID* data);

// The DOT11_SSID of up to 32 bytes.
DOT11_SSID MakeSsid(const std::vector<uint8_t>& bytes);

}  // namespace wlanstandin
