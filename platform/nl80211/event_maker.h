// What the backend makes of each nl80211 message: neutral Wi-Fi events,
// built from the message and from what earlier messages said of the
// interface (its name, and the SSID and BSSID of the link that a
// disconnection ends).
//
//   NEW_SCAN_RESULTS   scan-complete
//   SCAN_ABORTED       scan-failed
//   CONNECT            connected (the BSSID, the SSID) once the link is
//                      authorized (its operational state up), or
//                      connect-failed (the IEEE 802.11 status code, or
//                      timed out)
//   ROAM               roamed (the new BSSID)
//   DISCONNECT         disconnected (the link's SSID and BSSID, the IEEE
//                      802.11 reason code, by the AP or not); before the
//                      link was authorized (a failed key handshake),
//                      connect-failed with that reason instead; the
//                      station leaving for another BSS of its network
//                      (a roam), nothing
//   AUTHENTICATE       while a disconnection is held: the roam goes on;
//                      its CONNECT, once authorized, is roamed (the new
//                      BSSID)
//   NEW_INTERFACE      interface-added, for a station interface
//   SET_INTERFACE      interface-added or -removed, when an interface
//                      becomes a station or stops being one
//   DEL_INTERFACE      interface-removed, for a station interface
//
// And of /dev/rfkill's events, once followed: a switch of a phy's radio
// that changed is a radio record of each station interface of that phy.
// A block takes the phy's interfaces down, and their disconnections may
// be read before the block's event: a disconnection asks the phy's
// switches first, so that its radio record comes before it.
//
// Only station interfaces count, as Windows lists no others: the scans and
// links of an interface known to be of another type (an access point) make
// nothing. An interface is named as the system names it when its message
// arrives, so a renamed one is named anew; one that nl80211 announces while
// it is in another network namespace (a phy on the move) is not here.
//
// Each event also carries the Native Wifi code that Windows gives for the
// same outcome, since records name it on every OS.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nl80211_messages.h"
#include "platform/event/wifi_event.h"
#include "rfkill_events.h"

namespace wlannl {

struct InterfaceState {
  uint32_t ifindex = 0;
  std::string name;
  std::optional<uint32_t> iftype;
  std::optional<uint32_t> wiphy;
  bool connected = false;
  std::vector<uint8_t> ssid;  // of the link, while connected
  std::optional<MacAddress> bssid;
  // Associated, and waiting for the link to be authorized before it is
  // reported connected.
  bool authorizing = false;
  // A disconnection that may be a roam, held until `heldUntil` (the
  // events' clock); with `roaming`, the roam has gone on.
  std::optional<wifi::Event> held;
  double heldAt = 0;
  double heldUntil = 0;
  bool roaming = false;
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
// The commands that make no event of their own but tell the maker what
// others mean (an authentication that makes a disconnection a roam), in
// ascending order: the filter always lets them through.
std::vector<uint8_t> WatchedCommands();

class EventMaker {
 public:
  // Names an interface that no message named yet (if_indextoname in the
  // backend); empty when it is gone.
  using NameOf = std::function<std::string(uint32_t ifindex)>;
  // The adapter's description (its driver and wiphy, from sysfs in the
  // backend); empty when none is known.
  using Describe = std::function<std::string(const InterfaceState& state)>;
  // Whether the interface's link is up now (its operational state, from
  // sysfs in the backend); null where the backend cannot follow links:
  // then a connection is reported when it is associated.
  using LinkUp = std::function<bool(const InterfaceState& state)>;
  EventMaker(NameOf nameOf, Describe describe, LinkUp linkUp = nullptr);

  // The interfaces as a dump found them, in place of what was known; with
  // `announce`, the arrival and removal events of the station interfaces
  // that came or went meanwhile (messages the backend could not hear).
  std::vector<wifi::Event> Reset(std::vector<InterfaceState> now, bool announce, double time);
  // The events of one message; `time` is when it arrived (ms since the
  // epoch).
  std::vector<wifi::Event> Map(const Message& message, double time);
  // The events of one rtnetlink message: a link that is up authorizes its
  // connection; a new name renames the adapter.
  std::vector<wifi::Event> MapLink(const LinkMessage& link, double time);
  // After rtnetlink overran: the links that went up unheard, asked of
  // LinkUp.
  std::vector<wifi::Event> LinksLost(double time);
  // From now on the radios' switches are followed, starting from what
  // `devices` is told (its first events are the state, not changes).
  void FollowRadio(RfkillDevices devices);
  // The events of one of /dev/rfkill's events.
  std::vector<wifi::Event> MapRfkill(const RfkillEvent& event, double time);
  // When the next held disconnection is due (the events' clock), if any.
  std::optional<double> NextDeadline() const;
  // The held disconnections due at `now`: no roam followed them.
  std::vector<wifi::Event> Expire(double now);
  const std::map<uint32_t, InterfaceState>& Interfaces() const { return interfaces; }

 private:
  InterfaceState* Find(const EventInfo& info);
  // Names the adapter anew when the system's name for it is not the one
  // known (`named`: what the message says, else nameOf asks).
  void Rename(InterfaceState& state, const std::string& named);
  void Authorized(InterfaceState& state, double time, std::vector<wifi::Event>& out);
  // Gives up on a roam: the held disconnection is reported after all.
  void Release(InterfaceState& state, std::vector<wifi::Event>& out);
  void Name(InterfaceState& state, const std::shared_ptr<const wifi::Adapter>& known);
  // A radio record of each station interface of `wiphy`.
  void RadioChanged(uint32_t wiphy, double time, std::vector<wifi::Event>& out);

  NameOf nameOf;
  Describe describe;
  LinkUp linkUp;
  std::map<uint32_t, InterfaceState> interfaces;
  // Interfaces announced while they were in another namespace.
  std::set<uint32_t> elsewhere;
  // The radios' switches, where /dev/rfkill is read.
  std::optional<RfkillDevices> radios;
};

}  // namespace wlannl
