#include "event_maker.h"

#include <linux/nl80211.h>

#include <algorithm>
#include <cstring>

#include "interface_id.h"

namespace wlannl {

namespace {

using wifi::CodeSource;
using wifi::Event;
using wifi::EventKind;
using wifi::ReasonSpace;

// The Native Wifi notification codes Windows gives for the same outcomes
// (Microsoft: WLAN_NOTIFICATION_ACM and WLAN_NOTIFICATION_MSM enumerations).
constexpr uint16_t kAcmScanComplete = 7;
constexpr uint16_t kAcmScanFail = 8;
constexpr uint16_t kAcmConnectionComplete = 10;
constexpr uint16_t kAcmInterfaceArrival = 13;
constexpr uint16_t kAcmInterfaceRemoval = 14;
constexpr uint16_t kAcmDisconnected = 21;
constexpr uint16_t kMsmRoamingEnd = 6;
// WLAN_REASON_CODE values (Microsoft: WLAN_REASON_CODE) for outcomes that
// carry no IEEE 802.11 code: success, a scan that ended without one, and an
// association that timed out.
constexpr uint32_t kReasonSuccess = 0;
constexpr uint32_t kReasonUnknown = 0x10001;
constexpr uint32_t kReasonAssociationTimeout = 0x38003;

constexpr std::size_t kSsidMaxLength = 32;

Event Make(EventKind kind, CodeSource source, uint16_t code, const InterfaceState* state,
           double time) {
  Event event;
  event.kind = kind;
  event.codeSource = source;
  event.code = code;
  event.time = time;
  if (state != nullptr) event.adapter = state->adapter;
  return event;
}

void SetSsid(Event& event, const std::vector<uint8_t>& ssid) {
  // An empty SSID (a hidden network, or none known) is none.
  if (ssid.empty() || ssid.size() > kSsidMaxLength) return;
  event.hasSsid = true;
  event.ssidLength = static_cast<uint8_t>(ssid.size());
  std::memcpy(event.ssid, ssid.data(), ssid.size());
}

void SetBssid(Event& event, const std::optional<MacAddress>& bssid) {
  if (!bssid) return;
  event.hasBssid = true;
  std::memcpy(event.bssid, bssid->data(), bssid->size());
}

void SetWlanReason(Event& event, uint32_t code) {
  event.reason.space = ReasonSpace::kWlan;
  event.reason.code = code;
}

void SetIeeeReason(Event& event, uint16_t code, bool status, int8_t byPeer) {
  event.reason.space = ReasonSpace::kIeee80211;
  event.reason.code = code;
  event.reason.status = status;
  event.reason.byPeer = byPeer;
}

bool MakesEvents(uint8_t command) {
  switch (command) {
    case NL80211_CMD_NEW_SCAN_RESULTS:
    case NL80211_CMD_SCAN_ABORTED:
    case NL80211_CMD_CONNECT:
    case NL80211_CMD_ROAM:
    case NL80211_CMD_DISCONNECT:
    case NL80211_CMD_NEW_INTERFACE:
    case NL80211_CMD_SET_INTERFACE:
    case NL80211_CMD_DEL_INTERFACE:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsStation(const InterfaceState& state) {
  return state.iftype == static_cast<uint32_t>(NL80211_IFTYPE_STATION);
}

std::vector<uint8_t> EventCommands() {
  std::vector<uint8_t> commands;
  for (unsigned command = 0; command <= 0xFF; ++command) {
    if (MakesEvents(static_cast<uint8_t>(command)))
      commands.push_back(static_cast<uint8_t>(command));
  }
  return commands;
}

std::shared_ptr<const wifi::Adapter> NewAdapter(const std::string& name, std::string description) {
  auto adapter = std::make_shared<wifi::Adapter>();
  const InterfaceId id = IdOfName(name);
  std::memcpy(adapter->id, id.data(), id.size());
  adapter->name = name;
  adapter->description = std::move(description);
  return adapter;
}

EventMaker::EventMaker(NameOf nameOf, Describe describe)
    : nameOf(std::move(nameOf)), describe(std::move(describe)) {}

void EventMaker::Name(InterfaceState& state, const std::shared_ptr<const wifi::Adapter>& known) {
  // The same interface under the same name keeps its adapter: events made
  // before and after a dump name it alike, and sysfs is read once.
  if (known != nullptr && known->name == state.name) {
    state.adapter = known;
    return;
  }
  state.adapter = NewAdapter(state.name, describe(state));
}

std::vector<Event> EventMaker::Reset(std::vector<InterfaceState> now, bool announce, double time) {
  std::map<uint32_t, InterfaceState> next;
  for (InterfaceState& state : now) {
    auto known = interfaces.find(state.ifindex);
    Name(state, known != interfaces.end() ? known->second.adapter : nullptr);
    const uint32_t ifindex = state.ifindex;
    next[ifindex] = std::move(state);
  }
  std::vector<Event> out;
  auto station = [](const std::map<uint32_t, InterfaceState>& table, uint32_t ifindex) {
    auto found = table.find(ifindex);
    return found != table.end() && IsStation(found->second);
  };
  if (announce) {
    for (const auto& [ifindex, state] : interfaces) {
      if (IsStation(state) && !station(next, ifindex)) {
        out.push_back(Make(EventKind::kInterfaceRemoved, CodeSource::kAcm, kAcmInterfaceRemoval,
                           &state, time));
      }
    }
    for (const auto& [ifindex, state] : next) {
      if (IsStation(state) && !station(interfaces, ifindex)) {
        out.push_back(
            Make(EventKind::kInterfaceAdded, CodeSource::kAcm, kAcmInterfaceArrival, &state, time));
      }
    }
  }
  interfaces = std::move(next);
  return out;
}

InterfaceState* EventMaker::Find(const EventInfo& info) {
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
  Name(state, nullptr);
  return &(interfaces[*info.ifindex] = std::move(state));
}

std::vector<Event> EventMaker::Map(const Message& message, double time) {
  std::vector<Event> out;
  if (message.kind != Message::kEvent) return out;
  const EventInfo& info = message.info;
  const auto known = info.ifindex ? interfaces.find(*info.ifindex) : interfaces.end();
  const bool wasStation = known != interfaces.end() && IsStation(known->second);
  // Events of an interface that is gone again name no adapter.
  InterfaceState* state = Find(info);
  auto add = [&](EventKind kind, CodeSource source, uint16_t code) -> Event& {
    out.push_back(Make(kind, source, code, state, time));
    return out.back();
  };
  static const std::vector<uint8_t> kNoSsid;
  switch (message.command) {
    case NL80211_CMD_NEW_SCAN_RESULTS:
      add(EventKind::kScanComplete, CodeSource::kAcm, kAcmScanComplete);
      break;
    case NL80211_CMD_SCAN_ABORTED:
      SetWlanReason(add(EventKind::kScanFailed, CodeSource::kAcm, kAcmScanFail), kReasonUnknown);
      break;
    case NL80211_CMD_CONNECT: {
      const std::vector<uint8_t>& ssid = info.ssid ? *info.ssid : kNoSsid;
      const uint16_t status = info.status.value_or(info.timedOut ? 1 : 0);
      if (status == 0 && !info.timedOut) {
        if (state != nullptr) {
          state->connected = true;
          state->ssid = ssid;
          state->bssid = info.mac;
        }
        Event& event = add(EventKind::kConnected, CodeSource::kAcm, kAcmConnectionComplete);
        SetSsid(event, ssid);
        SetBssid(event, info.mac);
        SetWlanReason(event, kReasonSuccess);
      } else {
        Event& event = add(EventKind::kConnectFailed, CodeSource::kAcm, kAcmConnectionComplete);
        SetSsid(event, ssid);
        // The kernel does not say who refused: the AP's response, or the
        // station giving up.
        if (info.timedOut) {
          SetWlanReason(event, kReasonAssociationTimeout);
        } else {
          SetIeeeReason(event, status, true, -1);
        }
      }
      break;
    }
    case NL80211_CMD_ROAM: {
      std::vector<uint8_t> ssid = info.ssid ? *info.ssid : kNoSsid;
      if (state != nullptr) {
        if (ssid.empty()) ssid = state->ssid;
        state->connected = true;
        state->ssid = ssid;
        state->bssid = info.mac;
      }
      Event& event = add(EventKind::kRoamed, CodeSource::kMsm, kMsmRoamingEnd);
      SetSsid(event, ssid);
      SetBssid(event, info.mac);
      SetWlanReason(event, kReasonSuccess);
      break;
    }
    case NL80211_CMD_DISCONNECT: {
      Event& event = add(EventKind::kDisconnected, CodeSource::kAcm, kAcmDisconnected);
      if (state != nullptr) {
        SetSsid(event, state->ssid);
        SetBssid(event, state->bssid);
        state->connected = false;
        state->ssid.clear();
        state->bssid.reset();
      }
      // Reason 0 is reserved: the kernel gives it when no frame said why.
      SetIeeeReason(event, info.reason.value_or(0), false, info.byAp ? 1 : 0);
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
          add(EventKind::kInterfaceAdded, CodeSource::kAcm, kAcmInterfaceArrival);
        } else if (!IsStation(*state) && wasStation) {
          add(EventKind::kInterfaceRemoved, CodeSource::kAcm, kAcmInterfaceRemoval);
        }
      }
      break;
    case NL80211_CMD_DEL_INTERFACE:
      if (state != nullptr) {
        if (IsStation(*state)) {
          add(EventKind::kInterfaceRemoved, CodeSource::kAcm, kAcmInterfaceRemoval);
        }
        interfaces.erase(state->ifindex);
      }
      break;
    default:
      break;
  }
  return out;
}

}  // namespace wlannl
