/*
 * Turns nl80211 messages into the notification records that Windows clients expect, with their
 * payloads. EventMapper keeps a map from interface index to last known state: Reset replaces it
 * with a fresh list and can announce the differences, while Map updates it message by message and
 * returns the notifications in the order to deliver them. Each Notification owns its payload, and
 * its record points into that same object. SourcesOf says which sources a command is reported
 * under, and CommandsFor inverts it to list the commands a registration needs. The map is changed
 * without a lock here, so calls on one mapper must not overlap.
 */
#include "notification_map.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "interface_id.h"
#include "standin_reason.h"

namespace wlannl {

namespace {

// Anything beyond DOT11_SSID_MAX_LENGTH (32) is cut: 40 bytes give a length of 32 and the first 32
// bytes. The unused tail stays zero.
DOT11_SSID Ssid(const std::vector<uint8_t>& bytes) {
  DOT11_SSID ssid{};
  const std::size_t size = std::min<std::size_t>(bytes.size(), DOT11_SSID_MAX_LENGTH);
  ssid.uSSIDLength = static_cast<ULONG>(size);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (size != 0) std::memcpy(ssid.ucSSID, bytes.data(), size);
  return ssid;
}

// The code fills the low 16 bits, so the marker and flags must lie above them to stay
// distinguishable.
WLAN_REASON_CODE Ieee(uint16_t code, uint32_t flags) {
  return WLAN_STANDIN_REASON_IEEE80211 | flags | code;
}

}  // namespace

// An interface whose type has not been reported does not count as a station.
bool IsStation(const InterfaceState& state) {
  return state.iftype == static_cast<uint32_t>(NL80211_IFTYPE_STATION);
}

// Fills in only what every notification has; a payload comes from one of the setters, and the last
// one called decides what the record points to.
Notification::Notification(DWORD source, DWORD code, const GUID& guid) {
  record.NotificationSource = source;
  record.NotificationCode = code;
  record.InterfaceGuid = guid;
}

// The record points at a member of this object, so the notification must outlive every use of the
// record, and a plain copy would still point into the original. This is why notifications are
// handed around by unique_ptr.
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

void Notification::SetMsm(const std::vector<uint8_t>& ssid, const std::optional<MacAddress>& bssid,
                          WLAN_REASON_CODE value) {
  msm.wlanConnectionMode = wlan_connection_mode_auto;
  msm.dot11Ssid = Ssid(ssid);
  msm.dot11BssType = dot11_BSS_type_infrastructure;
  // Without a BSSID the address field is left as it was.
  if (bssid) std::memcpy(msm.dot11MacAddr, bssid->data(), bssid->size());
  msm.wlanReasonCode = value;
  record.dwDataSize = sizeof msm;
  record.pData = &msm;
}

// Has to agree with Map: a command that Map reports under a source missing here would be left out
// of CommandsFor for registrations to that source alone.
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

EventMapper::EventMapper(NameOf nameOf) : nameOf(std::move(nameOf)) {}

// Tests every possible command value in turn, which also gives the ascending order. For the MSM
// source alone the result is CONNECT, ROAM and DISCONNECT.
std::vector<uint8_t> CommandsFor(uint32_t sources) {
  std::vector<uint8_t> commands;
  // The counter is wider than uint8_t because an 8-bit one would wrap from 255 to 0 and never end
  // the loop.
  for (unsigned command = 0; command <= 0xFF; ++command) {
    if ((SourcesOf(static_cast<uint8_t>(command)) & sources) != 0) {
      commands.push_back(static_cast<uint8_t>(command));
    }
  }
  return commands;
}

// Compares by index and station type, removals first. If 3 was a station and the new list has 3 as
// an access point and 4 as a station, the result is a removal for 3 and an arrival for 4. A
// changed name under the same index is not announced. Without `announce` the state is replaced
// silently.
std::vector<std::unique_ptr<Notification>> EventMapper::Reset(std::vector<InterfaceState> now,
                                                              bool announce) {
  std::map<uint32_t, InterfaceState> next;
  for (InterfaceState& state : now) {
    const uint32_t ifindex = state.ifindex;
    next[ifindex] = std::move(state);
  }
  std::vector<std::unique_ptr<Notification>> out;
  auto station = [](const std::map<uint32_t, InterfaceState>& table, uint32_t ifindex) {
    auto found = table.find(ifindex);
    return found != table.end() && IsStation(found->second);
  };
  if (announce) {
    for (const auto& [ifindex, state] : interfaces) {
      if (IsStation(state) && !station(next, ifindex)) {
        out.push_back(std::make_unique<Notification>(WLAN_NOTIFICATION_SOURCE_ACM,
                                                     wlan_notification_acm_interface_removal,
                                                     InterfaceGuid(state.name)));
      }
    }
    for (const auto& [ifindex, state] : next) {
      if (IsStation(state) && !station(interfaces, ifindex)) {
        out.push_back(std::make_unique<Notification>(WLAN_NOTIFICATION_SOURCE_ACM,
                                                     wlan_notification_acm_interface_arrival,
                                                     InterfaceGuid(state.name)));
      }
    }
  }
  // Only now, since both loops above need the old table, the first also for the names of
  // interfaces that are gone.
  interfaces = std::move(next);
  return out;
}

// Returns the entry for the event's interface, adding one if it is new. Null means that the event
// has no index or that no name could be found, and without a name there is no GUID. The pointer
// stays valid until that entry is erased or Reset replaces the table.
InterfaceState* EventMapper::Find(const EventInfo& info) {
  if (!info.ifindex) return nullptr;
  auto found = interfaces.find(*info.ifindex);
  if (found != interfaces.end()) return &found->second;
  // An interface that came while the backend was not listening.
  InterfaceState state;
  state.ifindex = *info.ifindex;
  state.name = info.ifname.empty() ? nameOf(*info.ifindex) : info.ifname;
  if (state.name.empty()) return nullptr;
  state.iftype = info.iftype;
  state.wiphy = info.wiphy;
  return &(interfaces[*info.ifindex] = std::move(state));
}

std::vector<std::unique_ptr<Notification>> EventMapper::Map(const Message& message) {
  std::vector<std::unique_ptr<Notification>> out;
  if (message.kind != Message::kEvent) return out;
  const EventInfo& info = message.info;
  // Looked up before Find, which may add the interface with its type already set; afterwards a new
  // station would look like one known before, and its arrival would go unreported.
  const auto known = info.ifindex ? interfaces.find(*info.ifindex) : interfaces.end();
  const bool wasStation = known != interfaces.end() && IsStation(known->second);
  InterfaceState* state = Find(info);
  // Events of an interface that is gone again keep the zero GUID.
  const GUID guid = state != nullptr ? InterfaceGuid(state->name) : GUID{};
  auto add = [&](DWORD source, DWORD code) -> Notification& {
    out.push_back(std::make_unique<Notification>(source, code, guid));
    return *out.back();
  };
  static const std::vector<uint8_t> kNoSsid;
  switch (message.command) {
    case NL80211_CMD_NEW_SCAN_RESULTS:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_complete);
      break;
    case NL80211_CMD_SCAN_ABORTED:
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_scan_fail)
          .SetReason(WLAN_REASON_CODE_UNKNOWN);
      break;
    case NL80211_CMD_CONNECT: {
      // A timeout without a status counts as status 1, and the test below also treats a timeout
      // with status 0 as a failure.
      const uint16_t status = info.status.value_or(info.timedOut ? 1 : 0);
      const std::vector<uint8_t>& ssid = info.ssid ? *info.ssid : kNoSsid;
      if (status == 0 && !info.timedOut) {
        if (state != nullptr) {
          state->connected = true;
          state->ssid = ssid;
          state->bssid = info.mac;
        }
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_associated)
            .SetMsm(ssid, info.mac, WLAN_REASON_CODE_SUCCESS);
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_connected)
            .SetMsm(ssid, info.mac, WLAN_REASON_CODE_SUCCESS);
        add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_connection_complete)
            .SetConnection(ssid, WLAN_REASON_CODE_SUCCESS);
      } else {
        const WLAN_REASON_CODE reason = info.timedOut ? WLAN_REASON_CODE_ASSOCIATION_TIMEOUT
                                                      : Ieee(status, WLAN_STANDIN_REASON_STATUS);
        add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_connection_complete)
            .SetConnection(ssid, reason);
      }
      break;
    }
    case NL80211_CMD_ROAM: {
      std::vector<uint8_t> ssid = info.ssid ? *info.ssid : kNoSsid;
      if (state != nullptr) {
        // A roam event may lack the SSID; the one remembered from the connection then stands in.
        if (ssid.empty()) ssid = state->ssid;
        // Carries the network and BSSID being left, so it must be built before the state is
        // overwritten below.
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_start)
            .SetMsm(state->ssid, state->bssid, WLAN_REASON_CODE_SUCCESS);
        state->connected = true;
        state->ssid = ssid;
        state->bssid = info.mac;
      } else {
        add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_start)
            .SetMsm(ssid, std::nullopt, WLAN_REASON_CODE_SUCCESS);
      }
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_roaming_end)
          .SetMsm(ssid, info.mac, WLAN_REASON_CODE_SUCCESS);
      break;
    }
    case NL80211_CMD_DISCONNECT: {
      // Reason 0 is reserved: the kernel gives it when no frame said why.
      const WLAN_REASON_CODE reason =
          Ieee(info.reason.value_or(0), info.byAp ? WLAN_STANDIN_REASON_BY_PEER : 0);
      std::vector<uint8_t> ssid;
      std::optional<MacAddress> bssid;
      if (state != nullptr) {
        // The old SSID and BSSID are taken out before the state is cleared, because both
        // notifications below still name the network that was lost.
        ssid = std::move(state->ssid);
        bssid = state->bssid;
        state->connected = false;
        state->ssid.clear();
        state->bssid.reset();
      }
      add(WLAN_NOTIFICATION_SOURCE_MSM, wlan_notification_msm_disconnected)
          .SetMsm(ssid, bssid, reason);
      add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_disconnected)
          .SetConnection(ssid, reason);
      break;
    }
    case NL80211_CMD_NEW_INTERFACE:
    case NL80211_CMD_SET_INTERFACE:
      // A station that becomes an access point (hostapd starting) leaves the
      // list of station interfaces, and comes back when it turns back.
      if (state != nullptr) {
        if (info.iftype) state->iftype = info.iftype;
        if (info.wiphy) state->wiphy = info.wiphy;
        // Announced once: a dump may have listed it already.
        if (IsStation(*state) && !wasStation) {
          add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_arrival);
        } else if (!IsStation(*state) && wasStation) {
          add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_removal);
        }
      }
      break;
    case NL80211_CMD_DEL_INTERFACE:
      if (state != nullptr) {
        // Find may have added this interface just now from the event itself, so a station never
        // listed before is still reported as removed.
        if (IsStation(*state)) {
          add(WLAN_NOTIFICATION_SOURCE_ACM, wlan_notification_acm_interface_removal);
        }
        // Leaves `state` dangling, so nothing may use it after this.
        interfaces.erase(state->ifindex);
      }
      break;
    default:
      break;
  }
  return out;
}

}  // namespace wlannl
