// What /dev/rfkill tells of the radios' switches, and the radio of each phy
// made of it. The kernel sends one struct rfkill_event per read
// (<linux/rfkill.h>): on open, an ADD of every device there is, with its
// state; then an ADD or DEL as devices come and go, and a CHANGE when a
// switch moves. Only WLAN devices (and those of every type, ALL) of a phy
// count: the phy's own switch, which cfg80211 registers with the phy, and
// a driver's hardware switch. A device of no phy (a laptop's platform
// switch) names no interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/event/wifi_event.h"

namespace wlannl {

struct RfkillEvent {
  uint32_t idx = 0;
  uint8_t type = 0;
  uint8_t op = 0;
  bool soft = false;  // blocked by software (rfkill block, airplane mode)
  bool hard = false;  // blocked by a hardware switch
};

// The event of one read; none when the read is shorter than the first
// version of the struct. Later versions only add fields after it.
std::optional<RfkillEvent> ParseRfkillEvent(const uint8_t* data, std::size_t size);

// The radio of a phy: a switch is off when any of its devices blocks it.
struct RadioSwitches {
  wifi::RadioState software = wifi::RadioState::kUnknown;
  wifi::RadioState hardware = wifi::RadioState::kUnknown;
  bool operator==(const RadioSwitches& other) const {
    return software == other.software && hardware == other.hardware;
  }
  bool operator!=(const RadioSwitches& other) const { return !(*this == other); }
};

// The devices /dev/rfkill told of, by index, with the phy each belongs to.
class RfkillDevices {
 public:
  // The wiphy index of an rfkill device (sysfs, in the backend); none for a
  // device of no phy.
  using WiphyOf = std::function<std::optional<uint32_t>(uint32_t idx)>;
  // A device's switches as they are now (sysfs), none where they cannot be
  // read: { soft, hard }.
  using SwitchesNow = std::function<std::optional<std::pair<bool, bool>>(uint32_t idx)>;
  RfkillDevices(WiphyOf wiphyOf, SwitchesNow switchesNow);

  // The phy whose radio this event changed, if any. An ADD only fills in
  // the state: the device's first event, on open, is no change.
  std::optional<uint32_t> Apply(const RfkillEvent& event);
  // Reads the switches of `wiphy`'s devices now, for a disconnection that a
  // block may have caused before its event was read: true when its radio
  // changed.
  bool Refresh(uint32_t wiphy);
  // Its radio, from its devices; none when no device of it is known.
  std::optional<RadioSwitches> RadioOf(uint32_t wiphy) const;

 private:
  struct Device {
    uint32_t wiphy = 0;
    bool soft = false;
    bool hard = false;
  };
  WiphyOf wiphyOf;
  SwitchesNow switchesNow;
  std::map<uint32_t, Device> devices;
};

}  // namespace wlannl
