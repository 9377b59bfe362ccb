// The Native Wifi records that the stand-in makes of the nl80211 backend's
// events, for the sessions of the Native Wifi API on Linux (the first
// module's), each with the interface's GUID and the payload Windows gives
// for its code, in the order Windows gives them:
//
//   scan-complete      ACM scan_complete
//   scan-failed        ACM scan_fail (its reason)
//   connected          MSM associated, MSM connected (SSID, BSSID), ACM
//                      connection_complete (SSID, success)
//   connect-failed     ACM connection_complete (SSID, its reason)
//   roamed             MSM roaming_start (the link before), MSM roaming_end
//                      (the new BSSID)
//   disconnected       MSM disconnected (the link's SSID and BSSID), ACM
//                      disconnected (its SSID); both with the reason
//   interface-added    ACM interface_arrival
//   interface-removed  ACM interface_removal
//   radio              MSM radio_state_change (WLAN_PHY_RADIO_STATE of the
//                      interface's one PHY)
//
// An IEEE 802.11 code has no WLAN_REASON_CODE: it is carried as
// standin_reason.h encodes it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event/wifi_event.h"
#include "wlanapi.h"

namespace wlanstandin {

// One record and the payload it points to; it points into itself, so it is
// neither copied nor moved once Record() has been taken.
class Notification {
 public:
  Notification(DWORD source, DWORD code, const GUID& guid);
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void SetReason(WLAN_REASON_CODE reason);
  void SetConnection(const std::vector<uint8_t>& ssid, WLAN_REASON_CODE reason);
  void SetMsm(const std::vector<uint8_t>& ssid, const std::optional<std::array<uint8_t, 6>>& bssid,
              WLAN_REASON_CODE reason);
  void SetRadio(DOT11_RADIO_STATE software, DOT11_RADIO_STATE hardware);

  // The record, valid while this object lives.
  const WLAN_NOTIFICATION_DATA& Record() const { return record; }

 private:
  WLAN_NOTIFICATION_DATA record{};
  WLAN_REASON_CODE reason = WLAN_REASON_CODE_SUCCESS;
  WLAN_CONNECTION_NOTIFICATION_DATA connection{};
  WLAN_MSM_NOTIFICATION_DATA msm{};
  WLAN_PHY_RADIO_STATE radio{};
};

// The GUID of the interface named `name`: its id (the name's UUID) with
// Data1 to Data3 read big-endian, as a UUID's text shows them.
GUID GuidOfName(const std::string& name);
bool SameGuid(const GUID& a, const GUID& b);

// The WLAN_REASON_CODE that carries an event's reason.
WLAN_REASON_CODE ReasonCodeOf(const wifi::Reason& reason);

// The nl80211 commands that a registration for `sources` (a mask of
// WLAN_NOTIFICATION_SOURCE_*) can be told of, in ascending order.
std::vector<uint8_t> CommandsFor(uint32_t sources);

// Called on the backend's thread alone: it remembers each adapter's link
// for the roaming_start that names the link a roam left.
class NotificationMaker {
 public:
  std::vector<std::unique_ptr<Notification>> Make(const wifi::Event& event);

 private:
  struct Link {
    std::vector<uint8_t> ssid;
    std::optional<std::array<uint8_t, 6>> bssid;
  };
  std::map<std::array<uint8_t, 16>, Link> links;
};

}  // namespace wlanstandin
