#include "interface_answers.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/event/wifi_text.h"

namespace wlanstandin {

namespace {

// malloc, not new: the memory crosses the C interface and comes back
// through WlanFreeMemory. Zeroed, so that no field is left undefined.
void* Allocate(std::size_t size) { return std::calloc(1, size); }

}  // namespace

DOT11_SSID MakeSsid(const std::vector<uint8_t>& bytes) {
  DOT11_SSID ssid{};
  const std::size_t length =
      bytes.size() < DOT11_SSID_MAX_LENGTH ? bytes.size() : DOT11_SSID_MAX_LENGTH;
  ssid.uSSIDLength = static_cast<ULONG>(length);
  if (length > 0) std::memcpy(ssid.ucSSID, bytes.data(), length);
  return ssid;
}

DWORD AllocateInterfaceList(const std::vector<InterfaceView>& interfaces,
                            PWLAN_INTERFACE_INFO_LIST* list) {
  if (list == nullptr) return ERROR_INVALID_PARAMETER;
  // The list's one-element array runs on for every further interface.
  const std::size_t size =
      offsetof(WLAN_INTERFACE_INFO_LIST, InterfaceInfo) +
      sizeof(WLAN_INTERFACE_INFO) * (interfaces.empty() ? 1 : interfaces.size());
  auto* out = static_cast<PWLAN_INTERFACE_INFO_LIST>(Allocate(size));
  if (out == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  try {
    out->dwNumberOfItems = static_cast<DWORD>(interfaces.size());
    out->dwIndex = 0;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
      WLAN_INTERFACE_INFO& info = out->InterfaceInfo[i];  // NOLINT: runs past the declared [1]
      info.InterfaceGuid = interfaces[i].guid;
      wifi::CopyUtf16(wifi::Utf8ToUtf16(interfaces[i].description), info.strInterfaceDescription,
                      WLAN_MAX_NAME_LENGTH);
      info.isState = interfaces[i].state;
    }
  } catch (const std::bad_alloc&) {
    std::free(out);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *list = out;
  return ERROR_SUCCESS;
}

DWORD AllocateConnectionAttributes(const ConnectionView& connection, DWORD* size, PVOID* data) {
  if (size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  auto* out =
      static_cast<PWLAN_CONNECTION_ATTRIBUTES>(Allocate(sizeof(WLAN_CONNECTION_ATTRIBUTES)));
  if (out == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  try {
    out->isState = wlan_interface_state_connected;
    out->wlanConnectionMode = wlan_connection_mode_profile;
    wifi::CopyUtf16(wifi::Utf8ToUtf16(connection.profile), out->strProfileName,
                    WLAN_MAX_NAME_LENGTH);
    WLAN_ASSOCIATION_ATTRIBUTES& association = out->wlanAssociationAttributes;
    association.dot11Ssid = MakeSsid(connection.ssid);
    association.dot11BssType = dot11_BSS_type_infrastructure;
    std::memcpy(association.dot11Bssid, connection.bssid.data(), sizeof association.dot11Bssid);
    association.dot11PhyType = dot11_phy_type_unknown;
    association.wlanSignalQuality = 100;
    WLAN_SECURITY_ATTRIBUTES& security = out->wlanSecurityAttributes;
    security.bSecurityEnabled = FALSE;
    security.dot11AuthAlgorithm = DOT11_AUTH_ALGO_80211_OPEN;
    security.dot11CipherAlgorithm = DOT11_CIPHER_ALGO_NONE;
  } catch (const std::bad_alloc&) {
    std::free(out);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *size = sizeof(WLAN_CONNECTION_ATTRIBUTES);
  *data = out;
  return ERROR_SUCCESS;
}

DWORD AllocateInterfaceState(WLAN_INTERFACE_STATE state, DWORD* size, PVOID* data) {
  if (size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  auto* out = static_cast<WLAN_INTERFACE_STATE*>(Allocate(sizeof(WLAN_INTERFACE_STATE)));
  if (out == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  *out = state;
  *size = sizeof(WLAN_INTERFACE_STATE);
  *data = out;
  return ERROR_SUCCESS;
}

DWORD AllocateRadioState(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware, DWORD* size,
                         PVOID* data) {
  if (size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  auto* out = static_cast<PWLAN_RADIO_STATE>(Allocate(sizeof(WLAN_RADIO_STATE)));
  if (out == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  out->dwNumberOfPhys = 1;
  out->PhyRadioState[0].dwPhyIndex = 0;
  out->PhyRadioState[0].dot11SoftwareRadioState = software;
  out->PhyRadioState[0].dot11HardwareRadioState = hardware;
  *size = sizeof(WLAN_RADIO_STATE);
  *data = out;
  return ERROR_SUCCESS;
}

}  // namespace wlanstandin
