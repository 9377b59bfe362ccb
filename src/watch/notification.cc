#include "watch/notification.h"

#include <cstddef>
#include <cstring>

namespace wlanwatch {

namespace {

// MSM codes and the success reason by their documented values: not every
// toolchain's wlanapi.h declares them (mingw-w64's has neither).
constexpr DWORD kMsmAssociated = 2;
constexpr DWORD kMsmConnected = 4;
constexpr DWORD kMsmRoamingEnd = 6;
constexpr DWORD kMsmDisconnected = 10;
constexpr WLAN_REASON_CODE kReasonSuccess = 0;

constexpr std::size_t kConnectionDataSize =
    offsetof(WLAN_CONNECTION_NOTIFICATION_DATA, strProfileXml);

bool AllZero(const uint8_t (&mac)[6]) {
  for (uint8_t byte : mac) {
    if (byte != 0) return false;
  }
  return true;
}

Kind AcmKind(const WLAN_NOTIFICATION_DATA& data) {
  switch (data.NotificationCode) {
    case wlan_notification_acm_scan_complete:
      return Kind::kScanComplete;
    case wlan_notification_acm_scan_fail:
      return Kind::kScanFailed;
    case wlan_notification_acm_connection_complete:
      // Without the payload (only the simulator's raw calls send it so) the
      // outcome is unknown; the notification itself says the attempt ended.
      if (data.pData != nullptr && data.dwDataSize >= kConnectionDataSize) {
        const auto* connection = static_cast<const WLAN_CONNECTION_NOTIFICATION_DATA*>(data.pData);
        if (connection->wlanReasonCode != kReasonSuccess) return Kind::kConnectFailed;
      }
      return Kind::kConnected;
    case wlan_notification_acm_connection_attempt_fail:
      return Kind::kConnectFailed;
    case wlan_notification_acm_disconnected:
      return Kind::kDisconnected;
    case wlan_notification_acm_interface_arrival:
      return Kind::kInterfaceAdded;
    case wlan_notification_acm_interface_removal:
      return Kind::kInterfaceRemoved;
    default:
      return Kind::kNone;
  }
}

void CopySsid(const DOT11_SSID& ssid, Notification* out) {
  if (ssid.uSSIDLength == 0 || ssid.uSSIDLength > DOT11_SSID_MAX_LENGTH) return;
  out->hasSsid = true;
  out->ssidLength = ssid.uSSIDLength;
  std::memcpy(out->ssid, ssid.ucSSID, ssid.uSSIDLength);
}

void CopyProfile(const WCHAR (&profile)[WLAN_MAX_NAME_LENGTH], Notification* out) {
  std::size_t length = 0;
  while (length < WLAN_MAX_NAME_LENGTH && profile[length] != 0) ++length;
  out->profile.resize(length);
  std::memcpy(&out->profile[0], profile, length * sizeof(WCHAR));
}

template <typename Payload>
const Payload* PayloadOf(const WLAN_NOTIFICATION_DATA& data, std::size_t size = sizeof(Payload)) {
  if (data.pData == nullptr || data.dwDataSize < size) return nullptr;
  return static_cast<const Payload*>(data.pData);
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kScanComplete:
      return "scan-complete";
    case Kind::kScanFailed:
      return "scan-failed";
    case Kind::kConnected:
      return "connected";
    case Kind::kConnectFailed:
      return "connect-failed";
    case Kind::kDisconnected:
      return "disconnected";
    case Kind::kInterfaceAdded:
      return "interface-added";
    case Kind::kInterfaceRemoved:
      return "interface-removed";
    case Kind::kRoamed:
      return "roamed";
    case Kind::kNone:
      break;
  }
  return "";
}

const char* Notification::CodeName() const {
  if (source == WLAN_NOTIFICATION_SOURCE_MSM) {
    return code == kMsmRoamingEnd ? "wlan_notification_msm_roaming_end" : "";
  }
  switch (code) {
    case wlan_notification_acm_scan_complete:
      return "wlan_notification_acm_scan_complete";
    case wlan_notification_acm_scan_fail:
      return "wlan_notification_acm_scan_fail";
    case wlan_notification_acm_connection_complete:
      return "wlan_notification_acm_connection_complete";
    case wlan_notification_acm_connection_attempt_fail:
      return "wlan_notification_acm_connection_attempt_fail";
    case wlan_notification_acm_disconnected:
      return "wlan_notification_acm_disconnected";
    case wlan_notification_acm_interface_arrival:
      return "wlan_notification_acm_interface_arrival";
    case wlan_notification_acm_interface_removal:
      return "wlan_notification_acm_interface_removal";
    default:
      return "";
  }
}

Kind KindOf(const WLAN_NOTIFICATION_DATA& data) {
  if (data.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM) return AcmKind(data);
  if (data.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM &&
      data.NotificationCode == kMsmRoamingEnd) {
    return Kind::kRoamed;
  }
  return Kind::kNone;
}

void CopyNotification(const WLAN_NOTIFICATION_DATA& data, Kind kind, double time,
                      Notification* out) {
  out->kind = kind;
  out->source = data.NotificationSource;
  out->code = data.NotificationCode;
  out->interfaceGuid = data.InterfaceGuid;
  out->time = time;
  if (data.NotificationSource == WLAN_NOTIFICATION_SOURCE_ACM) {
    switch (kind) {
      case Kind::kScanFailed:
        if (const auto* reason = PayloadOf<WLAN_REASON_CODE>(data)) {
          out->hasReason = true;
          out->reason = *reason;
        }
        break;
      case Kind::kConnected:
      case Kind::kConnectFailed:
      case Kind::kDisconnected:
        if (const auto* connection =
                PayloadOf<WLAN_CONNECTION_NOTIFICATION_DATA>(data, kConnectionDataSize)) {
          CopySsid(connection->dot11Ssid, out);
          CopyProfile(connection->strProfileName, out);
          out->hasReason = true;
          out->reason = connection->wlanReasonCode;
        }
        break;
      default:
        break;
    }
  } else if (kind == Kind::kRoamed) {
    if (const auto* msm = PayloadOf<WLAN_MSM_NOTIFICATION_DATA>(data)) {
      CopySsid(msm->dot11Ssid, out);
      CopyProfile(msm->strProfileName, out);
      out->hasReason = true;
      out->reason = msm->wlanReasonCode;
      uint8_t bssid[6];
      std::memcpy(bssid, msm->dot11MacAddr, sizeof bssid);
      if (!AllZero(bssid)) {
        out->hasBssid = true;
        std::memcpy(out->bssid, bssid, sizeof bssid);
      }
    }
  }
}

bool MsmBssid(const WLAN_NOTIFICATION_DATA& data, uint8_t (&bssid)[6]) {
  if (data.NotificationSource != WLAN_NOTIFICATION_SOURCE_MSM) return false;
  switch (data.NotificationCode) {
    case kMsmAssociated:
    case kMsmConnected:
    case kMsmRoamingEnd:
    case kMsmDisconnected:
      break;
    default:
      return false;
  }
  const auto* msm = PayloadOf<WLAN_MSM_NOTIFICATION_DATA>(data);
  if (msm == nullptr) return false;
  std::memcpy(bssid, msm->dot11MacAddr, sizeof bssid);
  // Without location consent (Windows 11) the address is withheld as zeros.
  return !AllZero(bssid);
}

}  // namespace wlanwatch
