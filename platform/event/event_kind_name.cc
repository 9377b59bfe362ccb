#include "platform/event/wifi_event.h"

namespace wifi {

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kScanComplete:
      return "scan-complete";
    case EventKind::kScanFailed:
      return "scan-failed";
    case EventKind::kConnected:
      return "connected";
    case EventKind::kConnectFailed:
      return "connect-failed";
    case EventKind::kDisconnected:
      return "disconnected";
    case EventKind::kRoamed:
      return "roamed";
    case EventKind::kInterfaceAdded:
      return "interface-added";
    case EventKind::kInterfaceRemoved:
      return "interface-removed";
    case EventKind::kRadio:
      return "radio";
  }
  return "";
}

const char* EventCodeName(CodeSource source, uint16_t code) {
  // Values from the WLAN_NOTIFICATION_ACM and WLAN_NOTIFICATION_MSM pages.
  if (source == CodeSource::kMsm) {
    if (code == 6) return "wlan_notification_msm_roaming_end";
    if (code == 7) return "wlan_notification_msm_radio_state_change";
    return "";
  }
  switch (code) {
    case 7:
      return "wlan_notification_acm_scan_complete";
    case 8:
      return "wlan_notification_acm_scan_fail";
    case 10:
      return "wlan_notification_acm_connection_complete";
    case 11:
      return "wlan_notification_acm_connection_attempt_fail";
    case 13:
      return "wlan_notification_acm_interface_arrival";
    case 14:
      return "wlan_notification_acm_interface_removal";
    case 21:
      return "wlan_notification_acm_disconnected";
    default:
      return "";
  }
}

}  // namespace wifi
