#include "rfkill_events.h"

#include <linux/rfkill.h>

#include <cstring>
#include <utility>

namespace wlannl {

namespace {

bool CountsForWifi(uint8_t type) { return type == RFKILL_TYPE_WLAN || type == RFKILL_TYPE_ALL; }

}  // namespace

std::optional<RfkillEvent> ParseRfkillEvent(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < RFKILL_EVENT_SIZE_V1) return std::nullopt;
  rfkill_event raw{};
  std::memcpy(&raw, data, sizeof raw);
  RfkillEvent event;
  event.idx = raw.idx;
  event.type = raw.type;
  event.op = raw.op;
  event.soft = raw.soft != 0;
  event.hard = raw.hard != 0;
  return event;
}

RfkillDevices::RfkillDevices(WiphyOf wiphyOf, SwitchesNow switchesNow)
    : wiphyOf(std::move(wiphyOf)), switchesNow(std::move(switchesNow)) {}

std::optional<uint32_t> RfkillDevices::Apply(const RfkillEvent& event) {
  auto known = devices.find(event.idx);
  if (event.op == RFKILL_OP_DEL) {
    // The phy goes with it, or its radio is no longer known: nothing to tell.
    if (known != devices.end()) devices.erase(known);
    return std::nullopt;
  }
  if (event.op != RFKILL_OP_ADD && event.op != RFKILL_OP_CHANGE) return std::nullopt;
  if (!CountsForWifi(event.type)) return std::nullopt;
  std::optional<uint32_t> wiphy;
  if (known != devices.end()) {
    wiphy = known->second.wiphy;
  } else {
    wiphy = wiphyOf(event.idx);
  }
  if (!wiphy) return std::nullopt;
  const std::optional<RadioSwitches> before = RadioOf(*wiphy);
  devices[event.idx] = Device{*wiphy, event.soft, event.hard};
  // A device's first event (on open, or as it comes) is its state, not a
  // change.
  if (event.op == RFKILL_OP_ADD || RadioOf(*wiphy) == before) return std::nullopt;
  return wiphy;
}

bool RfkillDevices::Refresh(uint32_t wiphy) {
  if (!switchesNow) return false;
  const std::optional<RadioSwitches> before = RadioOf(wiphy);
  if (!before) return false;
  for (auto& [idx, device] : devices) {
    if (device.wiphy != wiphy) continue;
    if (const auto now = switchesNow(idx)) {
      device.soft = now->first;
      device.hard = now->second;
    }
  }
  return RadioOf(wiphy) != before;
}

std::optional<RadioSwitches> RfkillDevices::RadioOf(uint32_t wiphy) const {
  std::optional<RadioSwitches> radio;
  for (const auto& [idx, device] : devices) {
    if (device.wiphy != wiphy) continue;
    if (!radio) radio = RadioSwitches{wifi::RadioState::kOn, wifi::RadioState::kOn};
    if (device.soft) radio->software = wifi::RadioState::kOff;
    if (device.hard) radio->hardware = wifi::RadioState::kOff;
  }
  return radio;
}

}  // namespace wlannl
