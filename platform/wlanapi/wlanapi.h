/* The declarations of the Native Wifi client API that wlan-watch uses, for
 * systems without it. Implemented in this folder by the nl80211 backend
 * (Linux) and by the simulated service. Names, values and layouts are those
 * of Microsoft's documentation, so that code written against this header
 * builds unchanged against the system's (the Windows builds check the
 * layouts against the toolchain's own header). WCHAR is UTF-16 here too. */
#ifndef WLAN_WATCH_STANDIN_WLANAPI_H
#define WLAN_WATCH_STANDIN_WLANAPI_H

#ifdef _WIN32
/* Windows: built as a wlanapi.dll for tests only; the module itself uses the
 * system's header. The base types and error codes come from <windows.h>. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#define WLANAPI_EXPORT __declspec(dllexport)
#else

#include <stddef.h>
#include <stdint.h>

#define WLANAPI_EXPORT __attribute__((visibility("default")))
#define WINAPI

typedef uint32_t DWORD;
typedef DWORD* PDWORD;
typedef uint32_t ULONG;
typedef uint64_t ULONG64;
typedef unsigned char UCHAR;
typedef int BOOL;
typedef uint16_t WCHAR; /* UTF-16, as on Windows: not wchar_t */
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef size_t SIZE_T;

#define TRUE 1
#define FALSE 0
typedef void* HANDLE;
typedef void* PVOID;

typedef struct WlanStandInGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#define ERROR_NOT_FOUND 1168u
#define ERROR_INVALID_STATE 5023u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_REMOTE_SESSION_LIMIT_EXCEEDED 1220u
#define RPC_S_SERVER_UNAVAILABLE 1722u
#define EPT_S_NOT_REGISTERED 1753u
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WlanStandInNotificationData {
  DWORD NotificationSource;
  DWORD NotificationCode;
  GUID InterfaceGuid;
  DWORD dwDataSize;
  PVOID pData;
} WLAN_NOTIFICATION_DATA, *PWLAN_NOTIFICATION_DATA;

typedef void(WINAPI* WLAN_NOTIFICATION_CALLBACK)(PWLAN_NOTIFICATION_DATA data, PVOID context);

#define WLAN_NOTIFICATION_SOURCE_NONE 0x00000000u
#define WLAN_NOTIFICATION_SOURCE_ONEX 0x00000004u
#define WLAN_NOTIFICATION_SOURCE_ACM 0x00000008u
#define WLAN_NOTIFICATION_SOURCE_MSM 0x00000010u
#define WLAN_NOTIFICATION_SOURCE_SECURITY 0x00000020u
#define WLAN_NOTIFICATION_SOURCE_IHV 0x00000040u
#define WLAN_NOTIFICATION_SOURCE_HNWK 0x00000080u
#define WLAN_NOTIFICATION_SOURCE_ALL 0x0000FFFFu

#define WLAN_MAX_NAME_LENGTH 256
#define DOT11_SSID_MAX_LENGTH 32
#ifndef NDIS_IF_MAX_STRING_SIZE
#define NDIS_IF_MAX_STRING_SIZE 256
#endif

/* Auto-configuration (ACM) notification codes. */
typedef enum WlanStandInNotificationAcm {
  wlan_notification_acm_start = 0,
  wlan_notification_acm_autoconf_enabled,
  wlan_notification_acm_autoconf_disabled,
  wlan_notification_acm_background_scan_enabled,
  wlan_notification_acm_background_scan_disabled,
  wlan_notification_acm_bss_type_change,
  wlan_notification_acm_power_setting_change,
  wlan_notification_acm_scan_complete,           /* 7 */
  wlan_notification_acm_scan_fail,               /* 8: pData is a WLAN_REASON_CODE */
  wlan_notification_acm_connection_start,        /* 9 */
  wlan_notification_acm_connection_complete,     /* 10: WLAN_CONNECTION_NOTIFICATION_DATA */
  wlan_notification_acm_connection_attempt_fail, /* 11: WLAN_CONNECTION_NOTIFICATION_DATA */
  wlan_notification_acm_filter_list_change,
  wlan_notification_acm_interface_arrival, /* 13 */
  wlan_notification_acm_interface_removal, /* 14 */
  wlan_notification_acm_profile_change,
  wlan_notification_acm_profile_name_change,
  wlan_notification_acm_profiles_exhausted,
  wlan_notification_acm_network_not_available,
  wlan_notification_acm_network_available,
  wlan_notification_acm_disconnecting, /* 20 */
  wlan_notification_acm_disconnected,  /* 21: WLAN_CONNECTION_NOTIFICATION_DATA */
  wlan_notification_acm_adhoc_network_state_change,
  wlan_notification_acm_profile_unblocked, /* 23 */
  wlan_notification_acm_screen_power_change,
  wlan_notification_acm_profile_blocked,
  wlan_notification_acm_scan_list_refresh,
  wlan_notification_acm_operational_state_change, /* 27 */
  wlan_notification_acm_end                       /* 28 */
} WLAN_NOTIFICATION_ACM;

/* Media-specific module (MSM) notification codes; pData is a
 * WLAN_MSM_NOTIFICATION_DATA for most of them. */
typedef enum WlanStandInNotificationMsm {
  wlan_notification_msm_start = 0,
  wlan_notification_msm_associating,
  wlan_notification_msm_associated,
  wlan_notification_msm_authenticating,
  wlan_notification_msm_connected,
  wlan_notification_msm_roaming_start,      /* 5 */
  wlan_notification_msm_roaming_end,        /* 6 */
  wlan_notification_msm_radio_state_change, /* 7: WLAN_PHY_RADIO_STATE */
  wlan_notification_msm_signal_quality_change,
  wlan_notification_msm_disassociating,
  wlan_notification_msm_disconnected, /* 10 */
  wlan_notification_msm_peer_join,
  wlan_notification_msm_peer_leave,
  wlan_notification_msm_adapter_removal,
  wlan_notification_msm_adapter_operation_mode_change,
  wlan_notification_msm_link_degraded,
  wlan_notification_msm_link_improved,
  wlan_notification_msm_end
} WLAN_NOTIFICATION_MSM;

typedef DWORD WLAN_REASON_CODE, *PWLAN_REASON_CODE;
#define WLAN_REASON_CODE_SUCCESS 0u
#define WLAN_REASON_CODE_UNKNOWN 0x00010001u /* L2 base + 1 */
/* Auto-configuration reasons (AC base 0x20000, its connection half from
 * 0x28000) and media-specific ones (MSM base 0x30000, from 0x38000). */
#define WLAN_REASON_CODE_NETWORK_NOT_COMPATIBLE 0x00020001u
#define WLAN_REASON_CODE_PROFILE_NOT_COMPATIBLE 0x00020002u
#define WLAN_REASON_CODE_NO_AUTO_CONNECTION 0x00028001u
#define WLAN_REASON_CODE_NOT_VISIBLE 0x00028002u
#define WLAN_REASON_CODE_GP_DENIED 0x00028003u
#define WLAN_REASON_CODE_USER_DENIED 0x00028004u
#define WLAN_REASON_CODE_BSS_TYPE_NOT_ALLOWED 0x00028005u
#define WLAN_REASON_CODE_IN_FAILED_LIST 0x00028006u
#define WLAN_REASON_CODE_IN_BLOCKED_LIST 0x00028007u
#define WLAN_REASON_CODE_SSID_LIST_TOO_LONG 0x00028008u
#define WLAN_REASON_CODE_CONNECT_CALL_FAIL 0x00028009u
#define WLAN_REASON_CODE_SCAN_CALL_FAIL 0x0002800Au
#define WLAN_REASON_CODE_NETWORK_NOT_AVAILABLE 0x0002800Bu
#define WLAN_REASON_CODE_PROFILE_CHANGED_OR_DELETED 0x0002800Cu
#define WLAN_REASON_CODE_KEY_MISMATCH 0x0002800Du
#define WLAN_REASON_CODE_USER_NOT_RESPOND 0x0002800Eu
#define WLAN_REASON_CODE_UNSUPPORTED_SECURITY_SET_BY_OS 0x00030001u
#define WLAN_REASON_CODE_UNSUPPORTED_SECURITY_SET 0x00030002u
#define WLAN_REASON_CODE_BSS_TYPE_UNMATCH 0x00030003u
#define WLAN_REASON_CODE_PHY_TYPE_UNMATCH 0x00030004u
#define WLAN_REASON_CODE_DATARATE_UNMATCH 0x00030005u
#define WLAN_REASON_CODE_USER_CANCELLED 0x00038001u
#define WLAN_REASON_CODE_ASSOCIATION_FAILURE 0x00038002u
#define WLAN_REASON_CODE_ASSOCIATION_TIMEOUT 0x00038003u
#define WLAN_REASON_CODE_PRE_SECURITY_FAILURE 0x00038004u
#define WLAN_REASON_CODE_START_SECURITY_FAILURE 0x00038005u
#define WLAN_REASON_CODE_SECURITY_FAILURE 0x00038006u
#define WLAN_REASON_CODE_SECURITY_TIMEOUT 0x00038007u
#define WLAN_REASON_CODE_ROAMING_FAILURE 0x00038008u
#define WLAN_REASON_CODE_ROAMING_SECURITY_FAILURE 0x00038009u
#define WLAN_REASON_CODE_ADHOC_SECURITY_FAILURE 0x0003800Au
#define WLAN_REASON_CODE_DRIVER_DISCONNECTED 0x0003800Bu
#define WLAN_REASON_CODE_DRIVER_OPERATION_FAILURE 0x0003800Cu
#define WLAN_REASON_CODE_IHV_NOT_AVAILABLE 0x0003800Du
#define WLAN_REASON_CODE_IHV_NOT_RESPONDING 0x0003800Eu
#define WLAN_REASON_CODE_DISCONNECT_TIMEOUT 0x0003800Fu
#define WLAN_REASON_CODE_INTERNAL_FAILURE 0x00038010u

typedef struct WlanStandInDot11Ssid {
  ULONG uSSIDLength;
  UCHAR ucSSID[DOT11_SSID_MAX_LENGTH];
} DOT11_SSID, *PDOT11_SSID;

typedef UCHAR DOT11_MAC_ADDRESS[6];

typedef enum WlanStandInDot11BssType {
  dot11_BSS_type_infrastructure = 1,
  dot11_BSS_type_independent = 2,
  dot11_BSS_type_any = 3
} DOT11_BSS_TYPE;

typedef enum WlanStandInConnectionMode {
  wlan_connection_mode_profile = 0,
  wlan_connection_mode_temporary_profile,
  wlan_connection_mode_discovery_secure,
  wlan_connection_mode_discovery_unsecure,
  wlan_connection_mode_auto,
  wlan_connection_mode_invalid
} WLAN_CONNECTION_MODE;

typedef enum WlanStandInInterfaceState {
  wlan_interface_state_not_ready = 0,
  wlan_interface_state_connected = 1,
  wlan_interface_state_ad_hoc_network_formed = 2,
  wlan_interface_state_disconnecting = 3,
  wlan_interface_state_disconnected = 4,
  wlan_interface_state_associating = 5,
  wlan_interface_state_discovering = 6,
  wlan_interface_state_authenticating = 7
} WLAN_INTERFACE_STATE;

/* pData of ACM connection_complete, connection_attempt_fail, disconnected
 * (and others): strProfileXml runs on past the struct, dwDataSize long. */
typedef struct WlanStandInConnectionNotificationData {
  WLAN_CONNECTION_MODE wlanConnectionMode;
  WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
  DOT11_SSID dot11Ssid;
  DOT11_BSS_TYPE dot11BssType;
  BOOL bSecurityEnabled;
  WLAN_REASON_CODE wlanReasonCode;
  DWORD dwFlags;
  WCHAR strProfileXml[1];
} WLAN_CONNECTION_NOTIFICATION_DATA, *PWLAN_CONNECTION_NOTIFICATION_DATA;

typedef struct WlanStandInMsmNotificationData {
  WLAN_CONNECTION_MODE wlanConnectionMode;
  WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
  DOT11_SSID dot11Ssid;
  DOT11_BSS_TYPE dot11BssType;
  DOT11_MAC_ADDRESS dot11MacAddr;
  BOOL bSecurityEnabled;
  BOOL bFirstPeer;
  BOOL bLastPeer;
  WLAN_REASON_CODE wlanReasonCode;
} WLAN_MSM_NOTIFICATION_DATA, *PWLAN_MSM_NOTIFICATION_DATA;

/* pData of MSM radio_state_change, and the elements of
 * WlanQueryInterface(wlan_intf_opcode_radio_state)'s answer. The radio is
 * off when either state is off. */
typedef enum WlanStandInDot11RadioState {
  dot11_radio_state_unknown = 0,
  dot11_radio_state_on,
  dot11_radio_state_off
} DOT11_RADIO_STATE;

typedef struct WlanStandInPhyRadioState {
  DWORD dwPhyIndex;
  DOT11_RADIO_STATE dot11SoftwareRadioState;
  DOT11_RADIO_STATE dot11HardwareRadioState;
} WLAN_PHY_RADIO_STATE, *PWLAN_PHY_RADIO_STATE;

#define WLAN_MAX_PHY_INDEX 64
typedef struct WlanStandInRadioState {
  DWORD dwNumberOfPhys;
  WLAN_PHY_RADIO_STATE PhyRadioState[WLAN_MAX_PHY_INDEX];
} WLAN_RADIO_STATE, *PWLAN_RADIO_STATE;

typedef struct WlanStandInInterfaceInfo {
  GUID InterfaceGuid;
  WCHAR strInterfaceDescription[WLAN_MAX_NAME_LENGTH];
  WLAN_INTERFACE_STATE isState;
} WLAN_INTERFACE_INFO, *PWLAN_INTERFACE_INFO;

typedef struct WlanStandInInterfaceInfoList {
  DWORD dwNumberOfItems;
  DWORD dwIndex;
  WLAN_INTERFACE_INFO InterfaceInfo[1];
} WLAN_INTERFACE_INFO_LIST, *PWLAN_INTERFACE_INFO_LIST;

typedef enum WlanStandInIntfOpcode {
  wlan_intf_opcode_autoconf_start = 0x000000000,
  wlan_intf_opcode_autoconf_enabled,
  wlan_intf_opcode_background_scan_enabled,
  wlan_intf_opcode_media_streaming_mode,
  wlan_intf_opcode_radio_state,
  wlan_intf_opcode_bss_type,
  wlan_intf_opcode_interface_state,
  wlan_intf_opcode_current_connection /* 7: WLAN_CONNECTION_ATTRIBUTES */
} WLAN_INTF_OPCODE;

typedef enum WlanStandInOpcodeValueType {
  wlan_opcode_value_type_query_only = 0,
  wlan_opcode_value_type_set_by_group_policy,
  wlan_opcode_value_type_set_by_user,
  wlan_opcode_value_type_invalid
} WLAN_OPCODE_VALUE_TYPE,
    *PWLAN_OPCODE_VALUE_TYPE;

typedef ULONG WLAN_SIGNAL_QUALITY;
typedef enum WlanStandInDot11PhyType {
  dot11_phy_type_unknown = 0,
  dot11_phy_type_any = 0
} DOT11_PHY_TYPE;
typedef enum WlanStandInDot11AuthAlgorithm { DOT11_AUTH_ALGO_80211_OPEN = 1 } DOT11_AUTH_ALGORITHM;
typedef enum WlanStandInDot11CipherAlgorithm { DOT11_CIPHER_ALGO_NONE = 0 } DOT11_CIPHER_ALGORITHM;

typedef struct WlanStandInAssociationAttributes {
  DOT11_SSID dot11Ssid;
  DOT11_BSS_TYPE dot11BssType;
  DOT11_MAC_ADDRESS dot11Bssid;
  DOT11_PHY_TYPE dot11PhyType;
  ULONG uDot11PhyIndex;
  WLAN_SIGNAL_QUALITY wlanSignalQuality;
  ULONG ulRxRate;
  ULONG ulTxRate;
} WLAN_ASSOCIATION_ATTRIBUTES, *PWLAN_ASSOCIATION_ATTRIBUTES;

typedef struct WlanStandInSecurityAttributes {
  BOOL bSecurityEnabled;
  BOOL bOneXEnabled;
  DOT11_AUTH_ALGORITHM dot11AuthAlgorithm;
  DOT11_CIPHER_ALGORITHM dot11CipherAlgorithm;
} WLAN_SECURITY_ATTRIBUTES, *PWLAN_SECURITY_ATTRIBUTES;

typedef struct WlanStandInConnectionAttributes {
  WLAN_INTERFACE_STATE isState;
  WLAN_CONNECTION_MODE wlanConnectionMode;
  WCHAR strProfileName[WLAN_MAX_NAME_LENGTH];
  WLAN_ASSOCIATION_ATTRIBUTES wlanAssociationAttributes;
  WLAN_SECURITY_ATTRIBUTES wlanSecurityAttributes;
} WLAN_CONNECTION_ATTRIBUTES, *PWLAN_CONNECTION_ATTRIBUTES;

#ifndef _WIN32
/* The interface's alias ("Wi-Fi", "wlan0") comes from the IP helper on
 * Windows; the stand-in answers for it too, elsewhere. */
typedef union WlanStandInNetLuidLh {
  ULONG64 Value;
  struct {
    ULONG64 Reserved : 24;
    ULONG64 NetLuidIndex : 24;
    ULONG64 IfType : 16;
  } Info;
} NET_LUID_LH, NET_LUID, *PNET_LUID;
typedef DWORD NETIO_STATUS;
#endif /* !_WIN32 */

WLANAPI_EXPORT DWORD WINAPI WlanOpenHandle(DWORD dwClientVersion, PVOID pReserved,
                                           DWORD* pdwNegotiatedVersion, HANDLE* phClientHandle);

WLANAPI_EXPORT DWORD WINAPI WlanRegisterNotification(HANDLE hClientHandle, DWORD dwNotifSource,
                                                     BOOL bIgnoreDuplicate,
                                                     WLAN_NOTIFICATION_CALLBACK funcCallback,
                                                     PVOID pCallbackContext, PVOID pReserved,
                                                     DWORD* pdwPrevNotifSource);

/* Waits for a callback in flight on this handle to return, then drops its
 * registration and whatever was still to be reported to it. Never call it
 * (nor unregister) from inside that handle's callback. */
WLANAPI_EXPORT DWORD WINAPI WlanCloseHandle(HANDLE hClientHandle, PVOID pReserved);

/* Lists the Wi-Fi interfaces; the list is freed with WlanFreeMemory. */
WLANAPI_EXPORT DWORD WINAPI WlanEnumInterfaces(HANDLE hClientHandle, PVOID pReserved,
                                               PWLAN_INTERFACE_INFO_LIST* ppInterfaceList);

/* Only wlan_intf_opcode_current_connection (ERROR_INVALID_STATE when not
 * connected), wlan_intf_opcode_interface_state and
 * wlan_intf_opcode_radio_state are answered; *ppData is freed with
 * WlanFreeMemory. */
WLANAPI_EXPORT DWORD WINAPI WlanQueryInterface(HANDLE hClientHandle, const GUID* pInterfaceGuid,
                                               WLAN_INTF_OPCODE OpCode, PVOID pReserved,
                                               PDWORD pdwDataSize, PVOID* ppData,
                                               PWLAN_OPCODE_VALUE_TYPE pWlanOpcodeValueType);

WLANAPI_EXPORT void WINAPI WlanFreeMemory(PVOID pMemory);

/* The reason's text, NUL-terminated and cut to dwBufferSize WCHARs. */
WLANAPI_EXPORT DWORD WINAPI WlanReasonCodeToString(DWORD dwReasonCode, DWORD dwBufferSize,
                                                   PWCHAR pStringBuffer, PVOID pReserved);

#ifndef _WIN32
/* The IP helper's two calls that turn an interface's GUID into its alias. */
WLANAPI_EXPORT NETIO_STATUS WINAPI ConvertInterfaceGuidToLuid(const GUID* InterfaceGuid,
                                                              PNET_LUID InterfaceLuid);
WLANAPI_EXPORT NETIO_STATUS WINAPI ConvertInterfaceLuidToAlias(const NET_LUID* InterfaceLuid,
                                                               PWSTR InterfaceAlias, SIZE_T Length);
#endif

#ifdef __cplusplus
}
#endif

#endif
