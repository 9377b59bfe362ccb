// MinGW's <wlanapi.h> (Debian's and Zig's alike) leaves out declarations
// that Microsoft's has and the modules use: the MSM notification codes, the
// two reason-code constants, and the L2 constant behind
// WLAN_NOTIFICATION_SOURCE_ALL. Values from Microsoft's documentation;
// platform/wlanapi/system_header_check.cc holds the stand-in's to them.
// Included by native_wifi.h after the system's header, in MinGW builds only.
#pragma once

#ifndef L2_NOTIFICATION_SOURCE_ALL
#define L2_NOTIFICATION_SOURCE_ALL 0x0000ffff
#endif
#ifndef WLAN_REASON_CODE_SUCCESS
#define WLAN_REASON_CODE_SUCCESS 0
#endif
#ifndef WLAN_REASON_CODE_UNKNOWN
#define WLAN_REASON_CODE_UNKNOWN 0x00010001
#endif

// A MinGW that declares these itself makes this a redefinition: drop it then.
typedef enum _WLAN_NOTIFICATION_MSM {
  wlan_notification_msm_start = 0,
  wlan_notification_msm_associating,
  wlan_notification_msm_associated,
  wlan_notification_msm_authenticating,
  wlan_notification_msm_connected,
  wlan_notification_msm_roaming_start,
  wlan_notification_msm_roaming_end,
  wlan_notification_msm_radio_state_change,
  wlan_notification_msm_signal_quality_change,
  wlan_notification_msm_disassociating,
  wlan_notification_msm_disconnected,
  wlan_notification_msm_peer_join,
  wlan_notification_msm_peer_leave,
  wlan_notification_msm_adapter_removal,
  wlan_notification_msm_adapter_operation_mode_change,
  wlan_notification_msm_link_degraded,
  wlan_notification_msm_link_improved,
  wlan_notification_msm_end
} WLAN_NOTIFICATION_MSM,
    *PWLAN_NOTIFICATION_MSM;
