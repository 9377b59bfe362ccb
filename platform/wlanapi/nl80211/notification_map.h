// What the backend reports for each nl80211 event: Native Wifi records, with
// the interface's GUID and the payload Windows gives for that code, built
// from the event and from what earlier events said of the interface (the
// BSSID and SSID of the link that a disconnection ends).
//
//   NEW_SCAN_RESULTS   ACM scan_complete
//   SCAN_ABORTED       ACM scan_fail (WLAN_REASON_CODE_UNKNOWN)
//   CONNECT, success   MSM associated, MSM connected (the BSSID), ACM
//                      connection_complete (SSID, reason success)
//   CONNECT, failure   ACM connection_complete (the IEEE status code, or
//                      WLAN_REASON_CODE_ASSOCIATION_TIMEOUT when timed out)
//   ROAM               MSM roaming_start, MSM roaming_end (the new BSSID)
//   DISCONNECT         MSM disconnected (the link's BSSID), ACM disconnected
//                      (its SSID, the IEEE reason code, by the AP or not)
//   NEW_INTERFACE      ACM interface_arrival, for a station interface
//   SET_INTERFACE      ACM interface_arrival or removal, when an interface
//                      becomes a station or stops being one
//   DEL_INTERFACE      ACM interface_removal, for a station interface
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nl80211_messages.h"
#include "wlanapi.h"

namespace wlannl {

struct InterfaceState {
  uint32_t ifindex = 0;
  std::string name;
  std::optional<uint32_t> iftype;
  std::optional<uint32_t> wiphy;
  bool connected = false;
  std::vector<uint8_t> ssid;  // of the link, while connected
  std::optional<MacAddress> bssid;
};

bool IsStation(const InterfaceState& state);

// One record and the payload it points to; it points into itself, so it is
// neither copied nor moved once Record() has been taken.
class Notification {
 public:
  Notification(DWORD source, DWORD code, const GUID& guid);
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void SetReason(WLAN_REASON_CODE reason);
  void SetConnection(const std::vector<uint8_t>& ssid, WLAN_REASON_CODE reason);
  void SetMsm(const std::vector<uint8_t>& ssid, const std::optional<MacAddress>& bssid,
              WLAN_REASON_CODE reason);

  // The record, valid while this object lives.
  const WLAN_NOTIFICATION_DATA& Record() const { return record; }

 private:
  WLAN_NOTIFICATION_DATA record{};
  WLAN_REASON_CODE reason = WLAN_REASON_CODE_SUCCESS;
  WLAN_CONNECTION_NOTIFICATION_DATA connection{};
  WLAN_MSM_NOTIFICATION_DATA msm{};
};

// The sources whose records an event command can make.
uint32_t SourcesOf(uint8_t command);

// The nl80211 commands that a registration for `sources` (a mask of
// WLAN_NOTIFICATION_SOURCE_*) can be told of, in ascending order.
std::vector<uint8_t> CommandsFor(uint32_t sources);

class EventMapper {
 public:
  // Names an interface that no event named yet (if_indextoname in the
  // backend); empty when it is gone.
  using NameOf = std::function<std::string(uint32_t ifindex)>;
  explicit EventMapper(NameOf nameOf);

  // The interfaces as a dump found them, in place of what was known; with
  // `announce`, the arrival and removal records of the station interfaces
  // that came or went meanwhile (events the backend could not hear).
  std::vector<std::unique_ptr<Notification>> Reset(std::vector<InterfaceState> now, bool announce);
  // The records of one event, in the order Windows gives them.
  std::vector<std::unique_ptr<Notification>> Map(const Message& message);
  const std::map<uint32_t, InterfaceState>& Interfaces() const { return interfaces; }

 private:
  InterfaceState* Find(const EventInfo& info);

  NameOf nameOf;
  std::map<uint32_t, InterfaceState> interfaces;
};

}  // namespace wlannl
