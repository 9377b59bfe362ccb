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
constexpr uint16_t kMsmRadioStateChange = 7;
// WLAN_REASON_CODE values (Microsoft: WLAN_REASON_CODE) for outcomes that
// carry no IEEE 802.11 code: success, a scan that ended without one, and an
// association that timed out.
constexpr uint32_t kReasonSuccess = 0;
constexpr uint32_t kReasonUnknown = 0x10001;
constexpr uint32_t kReasonAssociationTimeout = 0x38003;

constexpr std::size_t kSsidMaxLength = 32;

// How long a disconnection that may be a roam is held for the
// authentication to another BSS that makes it one: measured in the Wi-Fi
// VM, 0.5 to 19 ms after it (under emulation), and the disconnection a user
// sees stays below 100 ms late. Once the roam goes on, how long it may take
// to associate before it counts as lost.
constexpr double kRoamWindowMs = 80;
constexpr double kRoamCompletionMs = 2000;

// The reasons a station gives when it leaves its BSS for another: mac80211
// deauthenticates with 1 (unspecified) when asked to authenticate with
// another BSS while associated, and with 2 (previous authentication no
// longer valid) when it reassociates with the same one (inferred from the
// order of the kernel's messages in the Wi-Fi VM; wpa_cli roam). Leaving
// for good (disconnect, disable) is 3, and is never held.
bool MayBeRoam(const EventInfo& info) {
  return !info.byAp && info.reason && (*info.reason == 1 || *info.reason == 2);
}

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
  wifi::EventDetails& details = event.MutableDetails();
  details.hasSsid = true;
  details.ssidLength = static_cast<uint8_t>(ssid.size());
  std::memcpy(details.ssid, ssid.data(), ssid.size());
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

std::vector<uint8_t> WatchedCommands() { return {NL80211_CMD_AUTHENTICATE}; }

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

EventMaker::EventMaker(NameOf nameOf, Describe describe, LinkUp linkUp)
    : nameOf(std::move(nameOf)), describe(std::move(describe)), linkUp(std::move(linkUp)) {}

void EventMaker::Rename(InterfaceState& state, const std::string& named) {
  const std::string now = named.empty() ? nameOf(state.ifindex) : named;
  // Empty: gone meanwhile; its last name stays.
  if (now.empty() || now == state.name) return;
  state.name = now;
  Name(state, nullptr);
}

void EventMaker::Release(InterfaceState& state, std::vector<Event>& out) {
  if (state.held) out.push_back(std::move(*state.held));
  state.held.reset();
  state.roaming = false;
}

std::optional<double> EventMaker::NextDeadline() const {
  std::optional<double> next;
  for (const auto& [ifindex, state] : interfaces) {
    if (state.held && (!next || state.heldUntil < *next)) next = state.heldUntil;
  }
  return next;
}

std::vector<Event> EventMaker::Expire(double now) {
  std::vector<Event> out;
  for (auto& [ifindex, state] : interfaces) {
    // A clock set back is no reason to hold on.
    if (state.held && (now >= state.heldUntil || now < state.heldAt)) Release(state, out);
  }
  return out;
}

void EventMaker::Authorized(InterfaceState& state, double time, std::vector<Event>& out) {
  state.authorizing = false;
  if (state.roaming) {
    // The roam is done: one roamed with the new BSSID, and the held
    // disconnection is not reported.
    state.held.reset();
    state.roaming = false;
    Event event = Make(EventKind::kRoamed, CodeSource::kMsm, kMsmRoamingEnd, &state, time);
    SetSsid(event, state.ssid);
    SetBssid(event, state.bssid);
    SetWlanReason(event, kReasonSuccess);
    out.push_back(std::move(event));
    return;
  }
  Event event = Make(EventKind::kConnected, CodeSource::kAcm, kAcmConnectionComplete, &state, time);
  SetSsid(event, state.ssid);
  SetBssid(event, state.bssid);
  SetWlanReason(event, kReasonSuccess);
  out.push_back(std::move(event));
}

std::vector<Event> EventMaker::MapLink(const LinkMessage& link, double time) {
  std::vector<Event> out;
  auto found = interfaces.find(link.ifindex);
  if (found == interfaces.end()) return out;
  InterfaceState& state = found->second;
  if (link.kind == LinkMessage::kNew) Rename(state, link.name);
  if (link.kind == LinkMessage::kNew && link.running && state.authorizing) {
    Authorized(state, time, out);
  }
  return out;
}

std::vector<Event> EventMaker::LinksLost(double time) {
  std::vector<Event> out;
  if (!linkUp) return out;
  for (auto& [ifindex, state] : interfaces) {
    if (state.authorizing && linkUp(state)) Authorized(state, time, out);
  }
  return out;
}

void EventMaker::Name(InterfaceState& state, const std::shared_ptr<const wifi::Adapter>& known) {
  // The same interface under the same name keeps its adapter: events made
  // before and after a dump name it alike, and sysfs is read once.
  if (known != nullptr && known->name == state.name) {
    state.adapter = known;
    return;
  }
  state.adapter = NewAdapter(state.name, describe(state));
}

void EventMaker::FollowRadio(RfkillDevices devices) { radios = std::move(devices); }

void EventMaker::RadioChanged(uint32_t wiphy, double time, std::vector<Event>& out) {
  const std::optional<RadioSwitches> radio = radios ? radios->RadioOf(wiphy) : std::nullopt;
  if (!radio) return;
  for (const auto& [ifindex, state] : interfaces) {
    if (!IsStation(state) || state.wiphy != wiphy) continue;
    Event event = Make(EventKind::kRadio, CodeSource::kMsm, kMsmRadioStateChange, &state, time);
    event.software = radio->software;
    event.hardware = radio->hardware;
    out.push_back(std::move(event));
  }
}

std::vector<Event> EventMaker::MapRfkill(const RfkillEvent& event, double time) {
  std::vector<Event> out;
  if (!radios) return out;
  if (const std::optional<uint32_t> wiphy = radios->Apply(event)) RadioChanged(*wiphy, time, out);
  return out;
}

std::vector<Event> EventMaker::Reset(std::vector<InterfaceState> now, bool announce, double time) {
  std::vector<Event> out;
  // Messages were lost: a roam held for cannot be told any more.
  for (auto& [ifindex, state] : interfaces) Release(state, out);
  std::map<uint32_t, InterfaceState> next;
  for (InterfaceState& state : now) {
    auto known = interfaces.find(state.ifindex);
    Name(state, known != interfaces.end() ? known->second.adapter : nullptr);
    // Still associated: still waiting for its authorization, if it was.
    if (known != interfaces.end() && state.connected) state.authorizing = known->second.authorizing;
    const uint32_t ifindex = state.ifindex;
    next[ifindex] = std::move(state);
  }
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
  if (known == interfaces.end() && info.ifindex) {
    // A phy moving to another namespace has its interface removed here,
    // registered anew in the namespace it goes to (and announced here, just
    // before it leaves), and removed again: the second announcement is of
    // an interface that is not here, and its removal is old news.
    if (message.command == NL80211_CMD_NEW_INTERFACE) {
      const std::string here = nameOf(*info.ifindex);
      if (here.empty() || (!info.ifname.empty() && here != info.ifname)) {
        elsewhere.insert(*info.ifindex);
        return out;
      }
    }
    if (elsewhere.erase(*info.ifindex) != 0 && message.command == NL80211_CMD_DEL_INTERFACE) {
      return out;
    }
  }
  // Events of an interface that is gone again name no adapter.
  InterfaceState* state = Find(info);
  if (state != nullptr && known != interfaces.end()) Rename(*state, info.ifname);
  // Only stations count: the scans and links of an access point make
  // nothing. An interface of no known type is taken for one.
  const bool other = state != nullptr && state->iftype && !IsStation(*state);
  if (other && message.command != NL80211_CMD_NEW_INTERFACE &&
      message.command != NL80211_CMD_SET_INTERFACE &&
      message.command != NL80211_CMD_DEL_INTERFACE) {
    return out;
  }
  auto add = [&](EventKind kind, CodeSource source, uint16_t code) -> Event& {
    out.push_back(Make(kind, source, code, state, time));
    return out.back();
  };
  static const std::vector<uint8_t> kNoSsid;
  if (state != nullptr && state->held) {
    switch (message.command) {
      case NL80211_CMD_AUTHENTICATE:
        // Authenticating with a BSS right after leaving one: a roam.
        if (!state->roaming) {
          state->roaming = true;
          state->heldUntil = state->heldAt + kRoamCompletionMs;
        }
        return out;
      case NL80211_CMD_CONNECT:
        // Associated again within the window: a roam too; a refusal ends it.
        if (info.status.value_or(info.timedOut ? 1 : 0) == 0 && !info.timedOut) {
          state->roaming = true;
          state->heldUntil = state->heldAt + kRoamCompletionMs;
        } else {
          Release(*state, out);
        }
        break;
      case NL80211_CMD_NEW_SCAN_RESULTS:
      case NL80211_CMD_SCAN_ABORTED:
        // A roam to the same BSS scans its channel first.
        break;
      default:
        Release(*state, out);
        break;
    }
  }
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
        if (state == nullptr) {
          Event& event = add(EventKind::kConnected, CodeSource::kAcm, kAcmConnectionComplete);
          SetSsid(event, ssid);
          SetBssid(event, info.mac);
          SetWlanReason(event, kReasonSuccess);
          break;
        }
        state->connected = true;
        state->ssid = ssid;
        state->bssid = info.mac;
        // Associated is not yet usable: a secured network's key handshake
        // follows, after which the supplicant sets the link's operational
        // state up (as wpa_supplicant, iwd and NetworkManager do; without
        // a supplicant the link is up as soon as it is associated).
        state->authorizing = true;
        if (!linkUp || linkUp(*state)) Authorized(*state, time, out);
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
      // A block's event may come after the disconnections it causes: the
      // radio is told first.
      if (state != nullptr && state->wiphy && radios && radios->Refresh(*state->wiphy)) {
        RadioChanged(*state->wiphy, time, out);
      }
      // Held where links are followed: there a connection is reported once
      // authorized, and so is the roam that replaces it.
      if (state != nullptr && state->connected && !state->authorizing && MayBeRoam(info) &&
          linkUp) {
        Event event =
            Make(EventKind::kDisconnected, CodeSource::kAcm, kAcmDisconnected, state, time);
        SetSsid(event, state->ssid);
        SetBssid(event, state->bssid);
        SetIeeeReason(event, *info.reason, false, 0);
        state->held = std::move(event);
        state->heldAt = time;
        state->heldUntil = time + kRoamWindowMs;
        state->roaming = false;
        state->connected = false;
        break;
      }
      // Before the link was authorized, the attempt failed: a wrong key
      // ends in the access point's deauthentication (reason 15, 4-way
      // handshake timeout), as Windows reports a connection that fails
      // its security.
      const bool failed = state != nullptr && state->authorizing;
      Event& event = failed
                         ? add(EventKind::kConnectFailed, CodeSource::kAcm, kAcmConnectionComplete)
                         : add(EventKind::kDisconnected, CodeSource::kAcm, kAcmDisconnected);
      if (state != nullptr) {
        state->authorizing = false;
        SetSsid(event, state->ssid);
        if (!failed) SetBssid(event, state->bssid);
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
