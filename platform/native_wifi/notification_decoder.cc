#include "platform/native_wifi/notification_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/event/wifi_text.h"
#include "platform/native_wifi/guid_bytes.h"
#ifndef _WIN32
#include "platform/wlanapi/standin_reason.h"
#endif

namespace nativewifi {

namespace {

// MSM codes and the success reason by their documented values
// (WLAN_NOTIFICATION_MSM and WLAN_REASON_CODE pages): not every
// toolchain's wlanapi.h declares them.
constexpr DWORD kMsmAssociated = 2;
constexpr DWORD kMsmConnected = 4;
constexpr DWORD kMsmRoamingEnd = 6;
constexpr DWORD kMsmRadioStateChange = 7;
constexpr DWORD kMsmDisconnected = 10;
constexpr WLAN_REASON_CODE kReasonSuccess = 0;
constexpr DWORD kReasonTextCapacity = 512;

constexpr std::size_t kConnectionDataSize =
    offsetof(WLAN_CONNECTION_NOTIFICATION_DATA, strProfileXml);

template <typename Payload>
const Payload* PayloadOf(const WLAN_NOTIFICATION_DATA& data, std::size_t size = sizeof(Payload)) {
  if (data.pData == nullptr || data.dwDataSize < size) return nullptr;
  return static_cast<const Payload*>(data.pData);
}

bool AllZero(const uint8_t (&mac)[6]) {
  for (uint8_t byte : mac) {
    if (byte != 0) return false;
  }
  return true;
}

// The event kind of a notification; false for those that are none.
bool KindOf(const WLAN_NOTIFICATION_DATA& data, wifi::EventKind* kind) {
  using wifi::EventKind;
  if (data.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM) {
    if (data.NotificationCode == kMsmRadioStateChange) {
      *kind = EventKind::kRadio;
      return true;
    }
    if (data.NotificationCode != kMsmRoamingEnd) return false;
    // roaming_end's reason is the roam's outcome (WLAN_MSM_NOTIFICATION_DATA):
    // a failed roam is no roam; the disconnection after it is an event.
    const auto* msm = PayloadOf<WLAN_MSM_NOTIFICATION_DATA>(data);
    *kind = EventKind::kRoamed;
    return msm == nullptr || msm->wlanReasonCode == kReasonSuccess;
  }
  if (data.NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM) return false;
  switch (data.NotificationCode) {
    case wlan_notification_acm_scan_complete:
      *kind = EventKind::kScanComplete;
      return true;
    case wlan_notification_acm_scan_fail:
      *kind = EventKind::kScanFailed;
      return true;
    case wlan_notification_acm_connection_complete: {
      // Without the payload the outcome is unknown; the notification
      // itself says the attempt ended.
      const auto* connection =
          PayloadOf<WLAN_CONNECTION_NOTIFICATION_DATA>(data, kConnectionDataSize);
      bool failed = connection != nullptr && connection->wlanReasonCode != kReasonSuccess;
      *kind = failed ? EventKind::kConnectFailed : EventKind::kConnected;
      return true;
    }
    case wlan_notification_acm_disconnected:
      *kind = EventKind::kDisconnected;
      return true;
    case wlan_notification_acm_interface_arrival:
      *kind = EventKind::kInterfaceAdded;
      return true;
    case wlan_notification_acm_interface_removal:
      *kind = EventKind::kInterfaceRemoved;
      return true;
    default:
      // connection_attempt_fail among them: a connection "consists of one
      // or more connection attempts", zero or more of which fail before
      // connection_complete (WLAN_NOTIFICATION_ACM). The attempt is
      // counted; the outcome is the event.
      return false;
  }
}

wifi::RadioState RadioOf(DOT11_RADIO_STATE state) {
  // DOT11_RADIO_STATE's documented values: unknown 0, on 1, off 2.
  switch (static_cast<int>(state)) {
    case 1:
      return wifi::RadioState::kOn;
    case 2:
      return wifi::RadioState::kOff;
    default:
      return wifi::RadioState::kUnknown;
  }
}

void CopySsid(const DOT11_SSID& ssid, wifi::Event* out) {
  if (ssid.uSSIDLength == 0 || ssid.uSSIDLength > DOT11_SSID_MAX_LENGTH) return;
  wifi::EventDetails& details = out->MutableDetails();
  details.hasSsid = true;
  details.ssidLength = static_cast<uint8_t>(ssid.uSSIDLength);
  std::memcpy(details.ssid, ssid.ucSSID, ssid.uSSIDLength);
}

void CopyProfile(const WCHAR (&profile)[WLAN_MAX_NAME_LENGTH], wifi::Event* out) {
  if (profile[0] == 0) return;
  out->MutableDetails().profile = std::make_shared<const std::string>(
      wifi::Utf16ToUtf8(reinterpret_cast<const char16_t*>(profile), WLAN_MAX_NAME_LENGTH));
}

// The BSSID an MSM notification reports (associated, connected, roaming
// end, disconnected), or false.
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
  // An address of zeros names no access point.
  return !AllZero(bssid);
}

}  // namespace

void NotificationDecoder::Learn(const std::vector<NamedAdapter>& named) {
  for (const NamedAdapter& entry : named) {
    Known& known = Find(entry.guid);
    auto adapter = std::make_shared<wifi::Adapter>();
    std::memcpy(adapter->id, known.adapter->id, sizeof adapter->id);
    adapter->name = entry.name;
    adapter->description = entry.description;
    known.adapter = std::move(adapter);
    known.present = true;
  }
}

NotificationDecoder::Known& NotificationDecoder::Search(const GUID& guid) {
  // By the GUID's own bytes: the id's order is made once per adapter, not
  // once per notification.
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    if (SameGuid(adapters[i].guid, guid)) {
      lastFound = i;
      return adapters[i];
    }
  }
  // First seen in a notification: its names are unknown until the next
  // enumeration (none is made here, on the service's thread).
  auto adapter = std::make_shared<wifi::Adapter>();
  GuidBytes(guid, adapter->id);
  Known known;
  known.guid = guid;
  known.adapter = std::move(adapter);
  adapters.push_back(std::move(known));
  lastFound = adapters.size() - 1;
  return adapters.back();
}

std::vector<std::shared_ptr<const wifi::Adapter>> NotificationDecoder::Present() const {
  std::vector<std::shared_ptr<const wifi::Adapter>> out;
  for (const Known& known : adapters) {
    if (known.present) out.push_back(known.adapter);
  }
  return out;
}

void NotificationDecoder::SetReason(WLAN_REASON_CODE code, wifi::Event* out) {
#ifndef _WIN32
  // The stand-in carries IEEE 802.11 codes in a range of its own; on
  // Windows a WLAN_REASON_CODE is only that.
  if (WLAN_STANDIN_IS_IEEE80211(code)) {
    out->reason.space = wifi::ReasonSpace::kIeee80211;
    out->reason.code = WLAN_STANDIN_REASON_CODE(code);
    out->reason.byPeer = (code & WLAN_STANDIN_REASON_BY_PEER) != 0 ? 1 : 0;
    out->reason.status = (code & WLAN_STANDIN_REASON_STATUS) != 0;
  } else
#endif
  {
    out->reason.space = wifi::ReasonSpace::kWlan;
    out->reason.code = code;
  }
  // WlanReasonCodeToString's text, asked once per code.
  auto found = reasonTexts.find(code);
  if (found == reasonTexts.end()) {
    std::shared_ptr<const std::string> text;
    WCHAR buffer[kReasonTextCapacity] = {};
    if (WlanReasonCodeToString(code, kReasonTextCapacity, buffer, nullptr) == ERROR_SUCCESS) {
      text = std::make_shared<const std::string>(
          wifi::Utf16ToUtf8(reinterpret_cast<const char16_t*>(buffer), kReasonTextCapacity));
    }
    found = reasonTexts.emplace(code, std::move(text)).first;
  }
  if (found->second || out->HasDetails()) out->MutableDetails().reasonText = found->second;
}

void NotificationDecoder::ReadBssid(const Known& known, wifi::Event* out) {
  if (out->hasBssid || !known.hasBssid) return;
  out->hasBssid = true;
  std::memcpy(out->bssid, known.bssid, sizeof out->bssid);
}

void NotificationDecoder::Track(const WLAN_NOTIFICATION_DATA& data, Known& known, bool isEvent,
                                wifi::Event* out) {
  if (data.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM) {
    uint8_t bssid[6];
    if (MsmBssid(data, bssid)) {
      known.hasBssid = true;
      std::memcpy(known.bssid, bssid, sizeof bssid);
    }
    if (data.NotificationCode != kMsmDisconnected) return;
    if (const auto* msm = PayloadOf<WLAN_MSM_NOTIFICATION_DATA>(data)) {
      known.hasDisconnectReason = true;
      known.disconnectReason = msm->wlanReasonCode;
    }
    return;
  }
  if (data.NotificationSource != WLAN_NOTIFICATION_SOURCE_ACM) return;
  // One switch for the BSSID and the connection: every notification passes.
  switch (data.NotificationCode) {
    case wlan_notification_acm_connection_start:
      known.hasBssid = false;
      known.attempts = 0;
      break;
    case wlan_notification_acm_connection_attempt_fail:
      // No event: the attempt is counted, the outcome reads the BSSID.
      if (known.attempts < INT16_MAX) ++known.attempts;
      break;
    case wlan_notification_acm_connection_complete:
      if (isEvent) {
        ReadBssid(known, out);
        out->attempts = known.attempts;
      }
      known.attempts = 0;
      break;
    case wlan_notification_acm_disconnected:
      // ACM's reason is success here (WLAN_CONNECTION_NOTIFICATION_DATA); the
      // disconnection's is MSM's, which comes first. Without MSM (not
      // registered, as without location consent) there is none: null, not
      // a false success.
      if (isEvent) {
        ReadBssid(known, out);
        out->reason = wifi::Reason{};
        if (out->HasDetails()) out->MutableDetails().reasonText = nullptr;
        if (known.hasDisconnectReason) SetReason(known.disconnectReason, out);
      }
      known.hasBssid = false;
      known.hasDisconnectReason = false;
      break;
    case wlan_notification_acm_interface_removal:
      known.hasBssid = false;
      break;
    default:
      break;
  }
}

bool NotificationDecoder::Decode(const WLAN_NOTIFICATION_DATA& data, double time,
                                 wifi::Event* out) {
  Known& known = Find(data.InterfaceGuid);
  bool repeats = duplicates.Repeats(data.NotificationSource, data.NotificationCode,
                                    known.adapter->id, data.pData, data.dwDataSize);
  wifi::EventKind kind = wifi::EventKind::kScanComplete;
  bool isEvent = KindOf(data, &kind);
  if (isEvent) {
    out->kind = kind;
    out->codeSource = data.NotificationSource == WLAN_NOTIFICATION_SOURCE_MSM
                          ? wifi::CodeSource::kMsm
                          : wifi::CodeSource::kAcm;
    out->code = static_cast<uint16_t>(data.NotificationCode);
    out->time = time;
    out->adapter = known.adapter;
    out->repeats = repeats;
    using wifi::EventKind;
    if (kind == EventKind::kScanFailed) {
      if (const auto* reason = PayloadOf<WLAN_REASON_CODE>(data)) SetReason(*reason, out);
    } else if (kind == EventKind::kRadio) {
      // WLAN_PHY_RADIO_STATE (WLAN_NOTIFICATION_MSM): the PHY's switches.
      if (const auto* radio = PayloadOf<WLAN_PHY_RADIO_STATE>(data)) {
        out->software = RadioOf(radio->dot11SoftwareRadioState);
        out->hardware = RadioOf(radio->dot11HardwareRadioState);
      }
    } else if (kind == EventKind::kRoamed) {
      if (const auto* msm = PayloadOf<WLAN_MSM_NOTIFICATION_DATA>(data)) {
        CopySsid(msm->dot11Ssid, out);
        CopyProfile(msm->strProfileName, out);
        SetReason(msm->wlanReasonCode, out);
        uint8_t bssid[6];
        std::memcpy(bssid, msm->dot11MacAddr, sizeof bssid);
        if (!AllZero(bssid)) {
          out->hasBssid = true;
          std::memcpy(out->bssid, bssid, sizeof bssid);
        }
      }
    } else if (kind == EventKind::kConnected || kind == EventKind::kConnectFailed ||
               kind == EventKind::kDisconnected) {
      if (const auto* connection =
              PayloadOf<WLAN_CONNECTION_NOTIFICATION_DATA>(data, kConnectionDataSize)) {
        CopySsid(connection->dot11Ssid, out);
        CopyProfile(connection->strProfileName, out);
        SetReason(connection->wlanReasonCode, out);
      }
    }
  }
  Track(data, known, isEvent, out);
  // A removed adapter keeps its names for its removal's event, and is no
  // longer found by name.
  if (isEvent && kind == wifi::EventKind::kInterfaceRemoved) known.present = false;
  if (isEvent && kind == wifi::EventKind::kInterfaceAdded) known.present = true;
  return isEvent;
}

}  // namespace nativewifi
