// The one decoder of Native Wifi notifications (ACM and MSM) into events,
// for Windows' own service and the simulated one alike. It keeps what a
// single notification does not say: the adapters' names, the BSSID that MSM
// reported for the connection that ACM then completes, the attempts that
// failed before it, the reason MSM gave for a disconnection, and the
// duplicate rule's previous notification. Not thread-safe: the source serializes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/event/duplicate_rule.h"
#include "platform/event/wifi_event.h"
#include "platform/native_wifi/adapter_names.h"
#include "platform/native_wifi/native_wifi.h"

namespace nativewifi {

class NotificationDecoder {
 public:
  // The adapters as enumerated, at the session's opening or an arrival: each
  // gets an Adapter with these names (events made before keep theirs).
  void Learn(const std::vector<NamedAdapter>& adapters);

  // Every notification passes here, also those that are no event (they
  // break a run of duplicates and carry BSSIDs). True: `*out`, a default
  // Event when called (so that it is not cleared twice), is its event.
  // pData is read here only: it is valid during the callback alone.
  bool Decode(const WLAN_NOTIFICATION_DATA& data, double time, wifi::Event* out);

  // The adapters present now (not removed since they were seen).
  std::vector<std::shared_ptr<const wifi::Adapter>> Present() const;

 private:
  struct Known {
    GUID guid{};
    std::shared_ptr<const wifi::Adapter> adapter;
    bool present = true;
    bool hasBssid = false;  // the current AP, from MSM
    uint8_t bssid[6] = {};
    // connection_attempt_fail since connection_start.
    int16_t attempts = 0;
    // The reason of the last MSM disconnected, for ACM's that follows it.
    bool hasDisconnectReason = false;
    WLAN_REASON_CODE disconnectReason = 0;
  };
  // The adapter of `guid`, a new one if need be; the last found is looked at
  // first, inline, since notifications come in runs from one adapter.
  Known& Find(const GUID& guid) {
    if (lastFound < adapters.size() && SameGuid(adapters[lastFound].guid, guid)) {
      return adapters[lastFound];
    }
    return Search(guid);
  }
  Known& Search(const GUID& guid);
  static bool SameGuid(const GUID& a, const GUID& b) {
    uint64_t x[2];
    uint64_t y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
  // What a notification says of its adapter's connection, kept for the ones
  // after it: the BSSID that MSM reported, the attempts that failed, the
  // reason of MSM's disconnection; and what of it an event takes.
  void Track(const WLAN_NOTIFICATION_DATA& data, Known& known, bool isEvent, wifi::Event* out);
  // ACM's outcome of a connection names no AP: it is the one MSM reported.
  static void ReadBssid(const Known& known, wifi::Event* out);
  void SetReason(WLAN_REASON_CODE code, wifi::Event* out);

  std::vector<Known> adapters;  // a handful: searched in order, no allocation
  std::size_t lastFound = 0;
  wifi::DuplicateRule duplicates;
  std::map<WLAN_REASON_CODE, std::shared_ptr<const std::string>> reasonTexts;
};

}  // namespace nativewifi
