#include "nl80211_notifications.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <cstring>

#include "platform/nl80211/interface_id.h"
#include "standin_reason.h"

namespace wlanstandin {

namespace {

using wifi::EventKind;
using Bssid = std::optional<std::array<uint8_t, 6>>;

DOT11_SSID Ssid(const std::vector<uint8_t>& bytes) {
  DOT11_SSID ssid{};
  const std::size_t size = std::min<std::size_t>(bytes.size(), DOT11_SSID_MAX_LENGTH);
  ssid.uSSIDLength = static_cast<ULONG>(size);
  if (size != 0) std::memcpy(ssid.ucSSID, bytes.data(), size);
  return ssid;
}

GUID GuidOfId(const uint8_t (&id)[16]) {
  GUID guid{};
  guid.Data1 = (uint32_t{id[0]} << 24) | (uint32_t{id[1]} << 16) | (uint32_t{id[2]} << 8) | id[3];
  guid.Data2 = static_cast<uint16_t>((id[4] << 8) | id[5]);
  guid.Data3 = static_cast<uint16_t>((id[6] << 8) | id[7]);
  std::memcpy(guid.Data4, &id[8], sizeof guid.Data4);
  return guid;
}

}  // namespace

WLAN_REASON_CODE ReasonCodeOf(const wifi::Reason& reason) {
  switch (reason.space) {
    case wifi::ReasonSpace::kNone:
      return WLAN_REASON_CODE_SUCCESS;
    case wifi::ReasonSpace::kWlan:
      return reason.code;
    case wifi::ReasonSpace::kIeee80211:
      return WLAN_STANDIN_REASON_IEEE80211 |
             (reason.byPeer == 1 ? WLAN_STANDIN_REASON_BY_PEER : 0) |
             (reason.status ? WLAN_STANDIN_REASON_STATUS : 0) | (reason.code & 0xFFFFu);
  }
  return WLAN_REASON_CODE_SUCCESS;
}

namespace {

std::vector<uint8_t> SsidOf(const wifi::Event& event) {
  const wifi::EventDetails& details = event.Details();
  if (!details.hasSsid) return {};
  return {details.ssid, details.ssid + details.ssidLength};
}

DOT11_RADIO_STATE Dot11RadioOf(wifi::RadioState state) {
  switch (state) {
    case wifi::RadioState::kOn:
      return dot11_radio_state_on;
    case wifi::RadioState::kOff:
      return dot11_radio_state_off;
    default:
      return dot11_radio_state_unknown;
  }
}

Bssid BssidOf(const wifi::Event& event) {
  if (!event.hasBssid) return std::nullopt;
  std::array<uint8_t, 6> bssid{};
  std::memcpy(bssid.data(), event.bssid, bssid.size());
  return bssid;
}

uint32_t SourcesOf(uint8_t command) {
  switch (command) {
    case NL80211_CMD_NEW_SCAN_RESULTS:
    case NL80211_CMD_SCAN_ABORTED:
    case NL80211_CMD_NEW_INTERFACE:
    case NL80211_CMD_SET_INTERFACE:
    case NL80211_CMD_DEL_INTERFACE:
      return WLAN_NOTIFICATION_SOURCE_ACM;
    case NL80211_CMD_CONNECT:
    case NL80211_CMD_DISCONNECT:
      return WLAN_NOTIFICATION_SOURCE_ACM | WLAN_NOTIFICATION_SOURCE_MSM;
    case NL80211_CMD_ROAM:
      return WLAN_NOTIFICATION_SOURCE_MSM;
    default:
      return 0;
  }
}

}  // namespace

Notification::Notification(DWORD source, DWORD code, const GUID& guid) {
  record.NotificationSource = source;
  record.NotificationCode = code;
  record.InterfaceGuid = guid;
}

void Notification::SetReason(WLAN_REASON_CODE value) {
  reason = value;
  record.dwDataSize = sizeof reason;
  record.pData = &reason;
}

void Notification::SetConnection(const std::vector<uint8_t>& ssid, WLAN_REASON_CODE value) {
  connection.wlanConnectionMode = wlan_connection_mode_auto;
  connection.dot11Ssid = Ssid(ssid);
  connection.dot11BssType = dot11_BSS_type_infrastructure;
  connection.wlanReasonCode = value;
  record.dwDataSize = sizeof connection;
  record.pData = &connection;
}

void Notification::SetMsm(const std::vector<uint8_t>& ssid, const Bssid& bssid,
                          WLAN_REASON_CODE value) {
  msm.wlanConnectionMode = wlan_connection_mode_auto;
  msm.dot11Ssid = Ssid(ssid);
  msm.dot11BssType = dot11_BSS_type_infrastructure;
  if (bssid) std::memcpy(msm.dot11MacAddr, bssid->data(), bssid->size());
  msm.wlanReasonCode = value;
  record.dwDataSize = sizeof msm;
  record.pData = &msm;
}

void Notification::SetRadio(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware) {
  radio.dwPhyIndex = 0;
  radio.dot11SoftwareRadioState = software;
  radio.dot11HardwareRadioState = hardware;
  record.dwDataSize = sizeof radio;
  record.pData = &radio;
}

GUID GuidOfName(const std::string& name) {
  const wlannl::InterfaceId id = wlannl::IdOfName(name);
  uint8_t bytes[16];
  std::memcpy(bytes, id.data(), sizeof bytes);
  return GuidOfId(bytes);
}

bool SameGuid(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

std::vector<uint8_t> CommandsFor(uint32_t sources) {
  std::vector<uint8_t> commands;
  for (unsigned command = 0; command <= 0xFF; ++command) {
    if ((SourcesOf(static_cast<uint8_t>(command)) & sources) != 0) {
      commands.push_back(static_cast<uint8_t>(command));
    }
  }
  return commands;
}

std::vector<std::unique_ptr<Notification>> NotificationMaker::Make(const wifi::Event& event) {
  std::vector<std::unique_ptr<Notification>> out;
  // Events of an interface that is gone again keep the zero GUID.
  const GUID guid = event.adapter != nullptr ? GuidOfId(event.adapter->id) : GUID{};
  std::array<uint8_t, 16> key{};
  if (event.adapter != nullptr) std::memcpy(key.data(), event.adapter->id, key.size());
  auto add = [&](DWORD source, DWORD code) -> Notification& {
    out.push_back(std::make_unique<Notification>(source, code, guid));
    return *out.back();
  };
  const std::vector<uint8_t> ssid = SsidOf(event);
  const Bssid bssid = BssidOf(event);
  const WLAN_REASON_CODE reason = ReasonCodeOf(event.reason);
  switch (event.kind) {
    case EventKind::kScanComplete:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_complete);
      break;
    case EventKind::kScanFailed:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_fail).SetReason(reason);
      break;
    case EventKind::kConnected:
      if (event.adapter != nullptr) links[key] = Link{ssid, bssid};
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_associated)
          .SetMsm(ssid, bssid, WLAN_REASON_CODE_SUCCESS);
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_connected)
          .SetMsm(ssid, bssid, WLAN_REASON_CODE_SUCCESS);
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_connection_complete)
          .SetConnection(ssid, reason);
      break;
    case EventKind::kConnectFailed:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_connection_complete)
          .SetConnection(ssid, reason);
      break;
    case EventKind::kRoamed: {
      auto known = event.adapter != nullptr ? links.find(key) : links.end();
      if (known != links.end()) {
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_start)
            .SetMsm(known->second.ssid, known->second.bssid, WLAN_REASON_CODE_SUCCESS);
      } else {
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_start)
            .SetMsm(ssid, std::nullopt, WLAN_REASON_CODE_SUCCESS);
      }
      if (event.adapter != nullptr) links[key] = Link{ssid, bssid};
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_end)
          .SetMsm(ssid, bssid, WLAN_REASON_CODE_SUCCESS);
      break;
    }
    case EventKind::kDisconnected:
      links.erase(key);
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_disconnected)
          .SetMsm(ssid, bssid, reason);
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_disconnected)
          .SetConnection(ssid, reason);
      break;
    case EventKind::kInterfaceAdded:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_arrival);
      break;
    case EventKind::kInterfaceRemoved:
      links.erase(key);
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_removal);
      break;
    case EventKind::kRadio:
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_radio_state_change)
          .SetRadio(Dot11RadioOf(event.software), Dot11RadioOf(event.hardware));
      break;
  }
  return out;
}

}  // namespace wlanstandin
