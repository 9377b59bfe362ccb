/* The ACM and MSM notification codes as Microsoft documents them, written
 * out here rather than taken from a header, so that both the stand-in's
 * wlanapi.h (documented_codes_check.cc, every build) and the toolchain's
 * (system_header_check.cc, Windows builds) are held to the documentation,
 * not to each other.
 *
 * Sources, on Microsoft Learn (Win32 API, wlanapi.h):
 * - "WLAN_NOTIFICATION_ACM enumeration (wlanapi.h)": the codes in order
 *   from wlan_notification_acm_start, which the remarks give as
 *   L2_NOTIFICATION_CODE_PUBLIC_BEGIN (0), to wlan_notification_acm_end;
 * - "WLAN_NOTIFICATION_MSM enumeration (wlanapi.h)": likewise from
 *   wlan_notification_msm_start (L2_NOTIFICATION_CODE_PUBLIC_BEGIN).
 * The pages declare the enumerators without values past the first: each
 * value below is its place in the page's list.
 *
 * Each list is an X-macro: X(name, value). */
#ifndef WLAN_WATCH_DOCUMENTED_NOTIFICATION_CODES_H
#define WLAN_WATCH_DOCUMENTED_NOTIFICATION_CODES_H

/* ACM codes that every Windows SDK since Vista and MinGW's header have. */
#define WLAN_DOCUMENTED_ACM_CODES(X)                   \
  X(wlan_notification_acm_start, 0)                    \
  X(wlan_notification_acm_autoconf_enabled, 1)         \
  X(wlan_notification_acm_autoconf_disabled, 2)        \
  X(wlan_notification_acm_background_scan_enabled, 3)  \
  X(wlan_notification_acm_background_scan_disabled, 4) \
  X(wlan_notification_acm_bss_type_change, 5)          \
  X(wlan_notification_acm_power_setting_change, 6)     \
  X(wlan_notification_acm_scan_complete, 7)            \
  X(wlan_notification_acm_scan_fail, 8)                \
  X(wlan_notification_acm_connection_start, 9)         \
  X(wlan_notification_acm_connection_complete, 10)     \
  X(wlan_notification_acm_connection_attempt_fail, 11) \
  X(wlan_notification_acm_filter_list_change, 12)      \
  X(wlan_notification_acm_interface_arrival, 13)       \
  X(wlan_notification_acm_interface_removal, 14)       \
  X(wlan_notification_acm_profile_change, 15)          \
  X(wlan_notification_acm_profile_name_change, 16)     \
  X(wlan_notification_acm_profiles_exhausted, 17)      \
  X(wlan_notification_acm_network_not_available, 18)   \
  X(wlan_notification_acm_network_available, 19)       \
  X(wlan_notification_acm_disconnecting, 20)           \
  X(wlan_notification_acm_disconnected, 21)            \
  X(wlan_notification_acm_adhoc_network_state_change, 22)

/* The ACM codes the page lists after those, up to the end marker. MinGW's
 * header stops before them (its wlan_notification_acm_end is 23). */
#define WLAN_DOCUMENTED_LATER_ACM_CODES(X)              \
  X(wlan_notification_acm_profile_unblocked, 23)        \
  X(wlan_notification_acm_screen_power_change, 24)      \
  X(wlan_notification_acm_profile_blocked, 25)          \
  X(wlan_notification_acm_scan_list_refresh, 26)        \
  X(wlan_notification_acm_operational_state_change, 27) \
  X(wlan_notification_acm_end, 28)

/* The first of the later codes: a header whose wlan_notification_acm_end
 * is this value declares the earlier list alone. */
#define WLAN_DOCUMENTED_FIRST_LATER_ACM_CODE 23

#define WLAN_DOCUMENTED_MSM_CODES(X)                         \
  X(wlan_notification_msm_start, 0)                          \
  X(wlan_notification_msm_associating, 1)                    \
  X(wlan_notification_msm_associated, 2)                     \
  X(wlan_notification_msm_authenticating, 3)                 \
  X(wlan_notification_msm_connected, 4)                      \
  X(wlan_notification_msm_roaming_start, 5)                  \
  X(wlan_notification_msm_roaming_end, 6)                    \
  X(wlan_notification_msm_radio_state_change, 7)             \
  X(wlan_notification_msm_signal_quality_change, 8)          \
  X(wlan_notification_msm_disassociating, 9)                 \
  X(wlan_notification_msm_disconnected, 10)                  \
  X(wlan_notification_msm_peer_join, 11)                     \
  X(wlan_notification_msm_peer_leave, 12)                    \
  X(wlan_notification_msm_adapter_removal, 13)               \
  X(wlan_notification_msm_adapter_operation_mode_change, 14) \
  X(wlan_notification_msm_link_degraded, 15)                 \
  X(wlan_notification_msm_link_improved, 16)                 \
  X(wlan_notification_msm_end, 17)

/* "DOT11_RADIO_STATE enumeration (wlanapi.h)": unknown = 0, on, off. */
#define WLAN_DOCUMENTED_RADIO_STATES(X) \
  X(dot11_radio_state_unknown, 0)       \
  X(dot11_radio_state_on, 1)            \
  X(dot11_radio_state_off, 2)

#endif
