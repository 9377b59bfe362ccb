// Windows builds only: the stand-in's declarations (wlanapi.h beside this
// file) against the toolchain's own <wlanapi.h>, at compile time. The code
// shared by both is written against either, and reads the system's
// notification payloads through these layouts: a field at another offset,
// or a code with another value, would read the wrong bytes on one side only.
// Every type and constant the stand-in declares is compared: size and
// alignment of each type, offset and size of each field, the value of each
// enumerator and constant. (NET_LUID, which the stand-in declares for other
// systems alone, is the system's own on Windows.)
#ifndef _WIN32
#error "compare the stand-in with the system's header in Windows builds only"
#endif

// The system's declarations as the modules see them (with what MinGW's
// header lacks, platform/native_wifi/native_wifi_mingw.h).
#include "platform/native_wifi/native_wifi.h"

#include <cstddef>

#include "documented_notification_codes.h"

// The constants both headers define, read before the stand-in defines them
// again (a macro cannot be redefined with other spelling).
#define WLAN_WATCH_SYSTEM_VALUE(name) constexpr unsigned long long system_##name = (name);
namespace system_header {
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_NONE)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_ONEX)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_ACM)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_MSM)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_SECURITY)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_IHV)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_HNWK)
WLAN_WATCH_SYSTEM_VALUE(WLAN_NOTIFICATION_SOURCE_ALL)
WLAN_WATCH_SYSTEM_VALUE(WLAN_MAX_NAME_LENGTH)
WLAN_WATCH_SYSTEM_VALUE(DOT11_SSID_MAX_LENGTH)
WLAN_WATCH_SYSTEM_VALUE(WLAN_REASON_CODE_SUCCESS)
WLAN_WATCH_SYSTEM_VALUE(WLAN_REASON_CODE_UNKNOWN)
WLAN_WATCH_SYSTEM_VALUE(WLAN_MAX_PHY_INDEX)
}  // namespace system_header
#undef WLAN_WATCH_SYSTEM_VALUE
#undef WLAN_NOTIFICATION_SOURCE_NONE
#undef WLAN_NOTIFICATION_SOURCE_ONEX
#undef WLAN_NOTIFICATION_SOURCE_ACM
#undef WLAN_NOTIFICATION_SOURCE_MSM
#undef WLAN_NOTIFICATION_SOURCE_SECURITY
#undef WLAN_NOTIFICATION_SOURCE_IHV
#undef WLAN_NOTIFICATION_SOURCE_HNWK
#undef WLAN_NOTIFICATION_SOURCE_ALL
#undef WLAN_MAX_NAME_LENGTH
#undef DOT11_SSID_MAX_LENGTH
#undef WLAN_REASON_CODE_SUCCESS
#undef WLAN_REASON_CODE_UNKNOWN
#undef WLAN_MAX_PHY_INDEX

// The stand-in's declarations in a namespace of their own. Its functions are
// renamed: as C functions of the same names they would have to be the
// system's, with the system's parameter types.
#define WlanOpenHandle StandInWlanOpenHandle
#define WlanRegisterNotification StandInWlanRegisterNotification
#define WlanCloseHandle StandInWlanCloseHandle
#define WlanEnumInterfaces StandInWlanEnumInterfaces
#define WlanQueryInterface StandInWlanQueryInterface
#define WlanFreeMemory StandInWlanFreeMemory
#define WlanReasonCodeToString StandInWlanReasonCodeToString
#define ConvertInterfaceGuidToLuid StandInConvertInterfaceGuidToLuid
#define ConvertInterfaceLuidToAlias StandInConvertInterfaceLuidToAlias
namespace standin {
#include "wlanapi.h"
}  // namespace standin

namespace {

#define SAME_VALUE(name)                                                               \
  static_assert(static_cast<unsigned long long>(name) == system_header::system_##name, \
                "constant " #name " differs from the system's")
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_NONE);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_ONEX);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_ACM);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_MSM);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_SECURITY);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_IHV);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_HNWK);
SAME_VALUE(WLAN_NOTIFICATION_SOURCE_ALL);
SAME_VALUE(WLAN_MAX_NAME_LENGTH);
SAME_VALUE(DOT11_SSID_MAX_LENGTH);
SAME_VALUE(WLAN_REASON_CODE_SUCCESS);
SAME_VALUE(WLAN_REASON_CODE_UNKNOWN);
SAME_VALUE(WLAN_MAX_PHY_INDEX);

#define SAME_TYPE(type)                                                                     \
  static_assert(                                                                            \
      sizeof(standin::type) == sizeof(::type) && alignof(standin::type) == alignof(::type), \
      "type " #type ": size or alignment differs from the system's")
#define SAME_FIELD(type, field)                                            \
  static_assert(offsetof(standin::type, field) == offsetof(::type, field), \
                #type "." #field ": offset differs from the system's");    \
  static_assert(sizeof(standin::type::field) == sizeof(::type::field),     \
                #type "." #field ": size differs from the system's")
// A list that runs on past the struct: declared as [1] in the stand-in and
// the Windows SDK, as [] in MinGW, so the struct's own size may differ; the
// fixed part before it and the size of one element may not.
#define SAME_TRAILING_ARRAY(type, field)                                       \
  static_assert(offsetof(standin::type, field) == offsetof(::type, field),     \
                #type "." #field ": offset differs from the system's");        \
  static_assert(sizeof(standin::type::field[0]) == sizeof(::type::field[0]) && \
                    alignof(standin::type) == alignof(::type),                 \
                #type "." #field ": element size or alignment differs from the system's")
#define SAME_ENUMERATOR(name)                                                            \
  static_assert(static_cast<long long>(standin::name) == static_cast<long long>(::name), \
                "enumerator " #name " differs from the system's")

SAME_TYPE(WLAN_NOTIFICATION_DATA);
SAME_FIELD(WLAN_NOTIFICATION_DATA, NotificationSource);
SAME_FIELD(WLAN_NOTIFICATION_DATA, NotificationCode);
SAME_FIELD(WLAN_NOTIFICATION_DATA, InterfaceGuid);
SAME_FIELD(WLAN_NOTIFICATION_DATA, dwDataSize);
SAME_FIELD(WLAN_NOTIFICATION_DATA, pData);

SAME_TYPE(WLAN_REASON_CODE);
SAME_TYPE(WLAN_SIGNAL_QUALITY);
SAME_TYPE(DOT11_MAC_ADDRESS);

SAME_TYPE(DOT11_SSID);
SAME_FIELD(DOT11_SSID, uSSIDLength);
SAME_FIELD(DOT11_SSID, ucSSID);

SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, wlanConnectionMode);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, strProfileName);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, dot11Ssid);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, dot11BssType);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, bSecurityEnabled);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, wlanReasonCode);
SAME_FIELD(WLAN_CONNECTION_NOTIFICATION_DATA, dwFlags);
SAME_TRAILING_ARRAY(WLAN_CONNECTION_NOTIFICATION_DATA, strProfileXml);

SAME_TYPE(WLAN_MSM_NOTIFICATION_DATA);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, wlanConnectionMode);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, strProfileName);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, dot11Ssid);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, dot11BssType);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, dot11MacAddr);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, bSecurityEnabled);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, bFirstPeer);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, bLastPeer);
SAME_FIELD(WLAN_MSM_NOTIFICATION_DATA, wlanReasonCode);

SAME_TYPE(WLAN_INTERFACE_INFO);
SAME_FIELD(WLAN_INTERFACE_INFO, InterfaceGuid);
SAME_FIELD(WLAN_INTERFACE_INFO, strInterfaceDescription);
SAME_FIELD(WLAN_INTERFACE_INFO, isState);

SAME_FIELD(WLAN_INTERFACE_INFO_LIST, dwNumberOfItems);
SAME_FIELD(WLAN_INTERFACE_INFO_LIST, dwIndex);
SAME_TRAILING_ARRAY(WLAN_INTERFACE_INFO_LIST, InterfaceInfo);

SAME_TYPE(WLAN_ASSOCIATION_ATTRIBUTES);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, dot11Ssid);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, dot11BssType);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, dot11Bssid);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, dot11PhyType);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, uDot11PhyIndex);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, wlanSignalQuality);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, ulRxRate);
SAME_FIELD(WLAN_ASSOCIATION_ATTRIBUTES, ulTxRate);

SAME_TYPE(WLAN_SECURITY_ATTRIBUTES);
SAME_FIELD(WLAN_SECURITY_ATTRIBUTES, bSecurityEnabled);
SAME_FIELD(WLAN_SECURITY_ATTRIBUTES, bOneXEnabled);
SAME_FIELD(WLAN_SECURITY_ATTRIBUTES, dot11AuthAlgorithm);
SAME_FIELD(WLAN_SECURITY_ATTRIBUTES, dot11CipherAlgorithm);

SAME_TYPE(WLAN_CONNECTION_ATTRIBUTES);
SAME_FIELD(WLAN_CONNECTION_ATTRIBUTES, isState);
SAME_FIELD(WLAN_CONNECTION_ATTRIBUTES, wlanConnectionMode);
SAME_FIELD(WLAN_CONNECTION_ATTRIBUTES, strProfileName);
SAME_FIELD(WLAN_CONNECTION_ATTRIBUTES, wlanAssociationAttributes);
SAME_FIELD(WLAN_CONNECTION_ATTRIBUTES, wlanSecurityAttributes);

// The notification codes: each header's against the values Microsoft
// documents (documented_notification_codes.h), not one header against the
// other. MinGW's ACM list stops before the codes the page lists last (its
// end marker is the first of them); its MSM list is our supplement
// (platform/native_wifi/native_wifi_mingw.h), which is held to the page the same way.
SAME_TYPE(WLAN_NOTIFICATION_ACM);
SAME_TYPE(WLAN_NOTIFICATION_MSM);
#define BOTH_AS_DOCUMENTED(name, value)                                            \
  static_assert(static_cast<long long>(standin::name) == value,                    \
                "enumerator " #name " differs from the documented value " #value); \
  static_assert(static_cast<long long>(::name) == value,                           \
                "the system's enumerator " #name " differs from the documented value " #value);
#define STANDIN_AS_DOCUMENTED(name, value)                      \
  static_assert(static_cast<long long>(standin::name) == value, \
                "enumerator " #name " differs from the documented value " #value);
WLAN_DOCUMENTED_ACM_CODES(BOTH_AS_DOCUMENTED)
WLAN_DOCUMENTED_LATER_ACM_CODES(STANDIN_AS_DOCUMENTED)
WLAN_DOCUMENTED_MSM_CODES(BOTH_AS_DOCUMENTED)
WLAN_DOCUMENTED_RADIO_STATES(BOTH_AS_DOCUMENTED)
#undef BOTH_AS_DOCUMENTED
#undef STANDIN_AS_DOCUMENTED
static_assert(static_cast<long long>(::wlan_notification_acm_end) ==
                      WLAN_DOCUMENTED_FIRST_LATER_ACM_CODE ||
                  static_cast<long long>(::wlan_notification_acm_end) ==
                      static_cast<long long>(standin::wlan_notification_acm_end),
              "the system's wlan_notification_acm_end is neither where MinGW's list stops nor the "
              "documented end");

SAME_TYPE(DOT11_RADIO_STATE);
SAME_TYPE(WLAN_PHY_RADIO_STATE);
SAME_FIELD(WLAN_PHY_RADIO_STATE, dwPhyIndex);
SAME_FIELD(WLAN_PHY_RADIO_STATE, dot11SoftwareRadioState);
SAME_FIELD(WLAN_PHY_RADIO_STATE, dot11HardwareRadioState);
SAME_TYPE(WLAN_RADIO_STATE);
SAME_FIELD(WLAN_RADIO_STATE, dwNumberOfPhys);
SAME_FIELD(WLAN_RADIO_STATE, PhyRadioState);

SAME_TYPE(DOT11_BSS_TYPE);
SAME_ENUMERATOR(dot11_BSS_type_infrastructure);
SAME_ENUMERATOR(dot11_BSS_type_independent);
SAME_ENUMERATOR(dot11_BSS_type_any);

SAME_TYPE(WLAN_CONNECTION_MODE);
SAME_ENUMERATOR(wlan_connection_mode_profile);
SAME_ENUMERATOR(wlan_connection_mode_temporary_profile);
SAME_ENUMERATOR(wlan_connection_mode_discovery_secure);
SAME_ENUMERATOR(wlan_connection_mode_discovery_unsecure);
SAME_ENUMERATOR(wlan_connection_mode_auto);
SAME_ENUMERATOR(wlan_connection_mode_invalid);

SAME_TYPE(WLAN_INTERFACE_STATE);
SAME_ENUMERATOR(wlan_interface_state_not_ready);
SAME_ENUMERATOR(wlan_interface_state_connected);
SAME_ENUMERATOR(wlan_interface_state_ad_hoc_network_formed);
SAME_ENUMERATOR(wlan_interface_state_disconnecting);
SAME_ENUMERATOR(wlan_interface_state_disconnected);
SAME_ENUMERATOR(wlan_interface_state_associating);
SAME_ENUMERATOR(wlan_interface_state_discovering);
SAME_ENUMERATOR(wlan_interface_state_authenticating);

SAME_TYPE(WLAN_INTF_OPCODE);
SAME_ENUMERATOR(wlan_intf_opcode_autoconf_start);
SAME_ENUMERATOR(wlan_intf_opcode_autoconf_enabled);
SAME_ENUMERATOR(wlan_intf_opcode_background_scan_enabled);
SAME_ENUMERATOR(wlan_intf_opcode_media_streaming_mode);
SAME_ENUMERATOR(wlan_intf_opcode_radio_state);
SAME_ENUMERATOR(wlan_intf_opcode_bss_type);
SAME_ENUMERATOR(wlan_intf_opcode_interface_state);
SAME_ENUMERATOR(wlan_intf_opcode_current_connection);

SAME_TYPE(WLAN_OPCODE_VALUE_TYPE);
SAME_ENUMERATOR(wlan_opcode_value_type_query_only);
SAME_ENUMERATOR(wlan_opcode_value_type_set_by_group_policy);
SAME_ENUMERATOR(wlan_opcode_value_type_set_by_user);
SAME_ENUMERATOR(wlan_opcode_value_type_invalid);

SAME_TYPE(DOT11_PHY_TYPE);
SAME_ENUMERATOR(dot11_phy_type_unknown);
SAME_ENUMERATOR(dot11_phy_type_any);

SAME_TYPE(DOT11_AUTH_ALGORITHM);
SAME_ENUMERATOR(DOT11_AUTH_ALGO_80211_OPEN);

SAME_TYPE(DOT11_CIPHER_ALGORITHM);
SAME_ENUMERATOR(DOT11_CIPHER_ALGO_NONE);

}  // namespace
