// The simulated service's Wi-Fi interfaces and what each is connected to:
// what WlanEnumInterfaces, WlanQueryInterface and the alias lookup report,
// and what the controller's connect, disconnect and roam change. Not
// thread-safe: the service holds its lock around every use.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "wlanapi.h"

namespace wlansim {

struct SimInterface {
  GUID guid{};
  std::string name;         // the alias, UTF-8
  std::string description;  // UTF-8
  uint32_t luidIndex = 0;
  // The radio's switches: off when either is.
  DOT11_RADIO_STATE software = dot11_radio_state_on;
  DOT11_RADIO_STATE hardware = dot11_radio_state_on;
  bool RadioOn() const {
    return software != dot11_radio_state_off && hardware != dot11_radio_state_off;
  }
  bool connected = false;
  // While connected:
  std::vector<uint8_t> ssid;
  std::array<uint8_t, 6> bssid{};
  std::string profile;
};

class SimInterfaces {
 public:
  SimInterfaces() { Reset(); }

  // Back to the one default interface, disconnected.
  void Reset();
  // ERROR_ALREADY_EXISTS when the GUID or the name is taken.
  DWORD Add(const GUID& guid, const std::string& name, const std::string& description);
  DWORD Remove(const GUID& guid);
  // The interface with that GUID; with none given, the first there is.
  SimInterface* Find(const GUID* guid);
  SimInterface* FindByName(const std::string& name);
  SimInterface* FindByLuid(uint64_t luid);
  const std::deque<SimInterface>& All() const { return interfaces; }

  static uint64_t LuidOf(const SimInterface& entry);

 private:
  std::deque<SimInterface> interfaces;
  uint32_t nextLuidIndex = 1;
};

// {5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab}, "Wi-Fi", "Simulated Wi-Fi adapter".
extern const GUID kDefaultInterfaceGuid;

}  // namespace wlansim
