#include "sim_events.h"

#include <cstring>

#include "interface_answers.h"
#include "platform/event/wifi_text.h"
#include "test_hooks.h"

namespace wlansim {

namespace {
template <typename T>
std::vector<uint8_t> BytesOf(const T& value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}
}  // namespace

void EventSequence::Add(DWORD source, DWORD code, const GUID& guid, std::vector<uint8_t> payload) {
  MaybeFail(FailurePoint::kAllocate);
  entries.push_back(Entry{source, code, guid, std::move(payload)});
}

std::vector<WLAN_NOTIFICATION_DATA> EventSequence::Records() const {
  std::vector<WLAN_NOTIFICATION_DATA> records;
  records.reserve(entries.size());
  for (const Entry& entry : entries) {
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = entry.source;
    record.NotificationCode = entry.code;
    record.InterfaceGuid = entry.guid;
    record.dwDataSize = static_cast<DWORD>(entry.payload.size());
    // Callees get a copy each (the registration table makes it) and only
    // read it.
    record.pData = entry.payload.empty() ? nullptr : const_cast<uint8_t*>(entry.payload.data());
    records.push_back(record);
  }
  return records;
}

std::vector<uint8_t> ConnectionPayload(const NetworkIdentity& network, WLAN_REASON_CODE reason) {
  WLAN_CONNECTION_NOTIFICATION_DATA data{};
  data.wlanConnectionMode = wlan_connection_mode_profile;
  wifi::CopyUtf16(wifi::Utf8ToUtf16(network.profile), data.strProfileName, WLAN_MAX_NAME_LENGTH);
  data.dot11Ssid = wlanstandin::MakeSsid(network.ssid);
  data.dot11BssType = dot11_BSS_type_infrastructure;
  data.bSecurityEnabled = FALSE;
  data.wlanReasonCode = reason;
  data.dwFlags = 0;
  data.strProfileXml[0] = 0;  // no profile XML follows
  return BytesOf(data);
}

std::vector<uint8_t> MsmPayload(const NetworkIdentity& network, WLAN_REASON_CODE reason) {
  WLAN_MSM_NOTIFICATION_DATA data{};
  data.wlanConnectionMode = wlan_connection_mode_profile;
  wifi::CopyUtf16(wifi::Utf8ToUtf16(network.profile), data.strProfileName, WLAN_MAX_NAME_LENGTH);
  data.dot11Ssid = wlanstandin::MakeSsid(network.ssid);
  data.dot11BssType = dot11_BSS_type_infrastructure;
  std::memcpy(data.dot11MacAddr, network.bssid.data(), sizeof data.dot11MacAddr);
  data.bSecurityEnabled = FALSE;
  data.bFirstPeer = FALSE;
  data.bLastPeer = FALSE;
  data.wlanReasonCode = reason;
  return BytesOf(data);
}

std::vector<uint8_t> ReasonPayload(WLAN_REASON_CODE reason) { return BytesOf(reason); }

std::vector<uint8_t> RadioPayload(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware) {
  WLAN_PHY_RADIO_STATE state{};
  state.dwPhyIndex = 0;
  state.dot11SoftwareRadioState = software;
  state.dot11HardwareRadioState = hardware;
  return BytesOf(state);
}

}  // namespace wlansim
