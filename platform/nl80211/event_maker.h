// What the backend makes of each nl80211 message: neutral Wi-Fi events,
// built from the message and from what earlier messages said of the
// interface (its name, and the SSID and BSSID of the link that a
// disconnection ends).
//
//   NEW_SCAN_RESULTS   scan-complete
//   SCAN_ABORTED       scan-failed
//   CONNECT            connected (the BSSID, the SSID), or connect-failed
//                      (the IEEE 802.11 status code, or timed out)
//   ROAM               roamed (the new BSSID)
//   DISCONNECT         disconnected (the link's SSID and BSSID, the IEEE
//                      802.11 reason code, by the AP or not)
//   NEW_INTERFACE      interface-added, for a station interface
//   SET_INTERFACE      interface-added or -removed, when an interface
//                      becomes a station or stops being one
//   DEL_INTERFACE      interface-removed, for a station interface
//
// Each event also carries the Native Wifi code that Windows gives for the
// same outcome, since records name it on every OS.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nl80211_messages.h"
#include "platform/event/wifi_event.h"

namespace wlannl {

struct InterfaceState {
  uint32_t ifindex = 0;
  std::string name;
  std::optional<uint32_t> iftype;
  std::optional<uint32_t> wiphy;
  bool connected = false;
  std::vector<uint8_t> ssid;  // of the link, while connected
  std::optional<MacAddress> bssid;
  // What events of this interface name it by; made once its name is known,
  // and made anew when the name changes.
  std::shared_ptr<const wifi::Adapter> adapter;
};

bool IsStation(const InterfaceState& state);

// The adapter of an interface named `name`: its id is the name's UUID
// (interface_id.h).
std::shared_ptr<const wifi::Adapter> NewAdapter(const std::string& name, std::string description);

// The nl80211 commands that make events, in ascending order: what the
// socket's filter must let through for them.
std::vector<uint8_t> EventCommands();

class EventMaker {
 public:
  // Names an interface that no message named yet (if_indextoname in the
  // backend); empty when it is gone.
  using NameOf = std::function<std::string(uint32_t ifindex)>;
  // The adapter's description (its driver and wiphy, from sysfs in the
  // backend); empty when none is known.
  using Describe = std::function<std::string(const InterfaceState& state)>;
  EventMaker(NameOf nameOf, Describe describe);

  // The interfaces as a dump found them, in place of what was known; with
  // `announce`, the arrival and removal events of the station interfaces
  // that came or went meanwhile (messages the backend could not hear).
  std::vector<wifi::Event> Reset(std::vector<InterfaceState> now, bool announce, double time);
  // The events of one message; `time` is when it arrived (ms since the
  // epoch).
  std::vector<wifi::Event> Map(const Message& message, double time);
  const std::map<uint32_t, InterfaceState>& Interfaces() const { return interfaces; }

 private:
  InterfaceState* Find(const EventInfo& info);
  void Name(InterfaceState& state, const std::shared_ptr<const wifi::Adapter>& known);

  NameOf nameOf;
  Describe describe;
  std::map<uint32_t, InterfaceState> interfaces;
};

}  // namespace wlannl
