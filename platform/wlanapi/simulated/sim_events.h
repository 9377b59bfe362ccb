// The notifications a simulated change reports, in the order Windows sends
// them, with the payload each code carries on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wlanapi.h"

namespace wlansim {

class EventSequence {
 public:
  void Add(DWORD source, DWORD code, const GUID& guid, std::vector<uint8_t> payload = {});
  // Records whose pData point into this sequence: valid while it lives and
  // no further Add is made.
  std::vector<WLAN_NOTIFICATION_DATA> Records() const;

 private:
  struct Entry {
    DWORD source;
    DWORD code;
    GUID guid;
    std::vector<uint8_t> payload;
  };
  std::vector<Entry> entries;
};

struct NetworkIdentity {
  std::vector<uint8_t> ssid;
  std::array<uint8_t, 6> bssid{};
  std::string profile;  // UTF-8
};

// WLAN_CONNECTION_NOTIFICATION_DATA (ACM connection_start, connection_complete,
// connection_attempt_fail, disconnected).
std::vector<uint8_t> ConnectionPayload(const NetworkIdentity& network, WLAN_REASON_CODE reason);
// WLAN_MSM_NOTIFICATION_DATA (MSM associating, associated, connected,
// roaming_start, roaming_end, disconnected); dot11MacAddr is the BSSID.
std::vector<uint8_t> MsmPayload(const NetworkIdentity& network, WLAN_REASON_CODE reason);
// A bare WLAN_REASON_CODE (ACM scan_fail).
std::vector<uint8_t> ReasonPayload(WLAN_REASON_CODE reason);
// WLAN_PHY_RADIO_STATE (MSM radio_state_change) of the interface's one PHY.
std::vector<uint8_t> RadioPayload(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware);

}  // namespace wlansim
