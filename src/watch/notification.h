// What a watcher record needs of one Native Wifi notification, copied out
// on the notification thread: pData is valid only during the callback.
#pragma once

#include <cstdint>
#include <string>

#include "wlan/native_wifi.h"

namespace wlanwatch {

enum class Kind : uint8_t {
  kNone,  // not a record (an MSM step, a code the watcher does not report)
  kScanComplete,
  kScanFailed,
  kConnected,
  kConnectFailed,
  kDisconnected,
  kInterfaceAdded,
  kInterfaceRemoved,
  kRoamed,
};

const char* KindName(Kind kind);

struct Notification {
  Kind kind = Kind::kNone;
  DWORD source = 0;
  DWORD code = 0;
  GUID interfaceGuid{};
  double time = 0;  // ms since the epoch, when the notification thread got it

  uint32_t ssidLength = 0;  // with hasSsid
  uint8_t ssid[DOT11_SSID_MAX_LENGTH] = {};
  bool hasSsid = false;
  bool hasBssid = false;
  uint8_t bssid[6] = {};
  std::u16string profile;  // empty: no profile (most records: no allocation)
  bool hasReason = false;
  WLAN_REASON_CODE reason = 0;

  // The SDK's enumerator name of (source, code), for records.
  const char* CodeName() const;
};

// The record kind of a notification; kNone for those that are none.
Kind KindOf(const WLAN_NOTIFICATION_DATA& data);

// Fills a fresh `out` from `data` (kind, interface, and what the payload
// carries for that kind). A payload shorter than its documented layout is
// taken as none: the record's fields stay null.
void CopyNotification(const WLAN_NOTIFICATION_DATA& data, Kind kind, double time,
                      Notification* out);

// The BSSID an MSM notification reports (associated, connected, roaming
// end, disconnected), or false.
bool MsmBssid(const WLAN_NOTIFICATION_DATA& data, uint8_t (&bssid)[6]);

}  // namespace wlanwatch
