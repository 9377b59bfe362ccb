// The one neutral Wi-Fi event that every backend hands the watcher: what
// happened, on which adapter, and what the OS said of the network. Native
// Wifi (Windows, and the simulated service everywhere) is decoded into it
// by platform/native_wifi; nl80211 makes it directly (platform/nl80211).
// A record is built from it alone, so nothing here needs a system call to
// be read on the JS thread.
//
// Fixed-size, and allocation-free but for the adapter, which is shared,
// and the details that only some events carry: an event is copied into a
// bounded queue on the OS's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wifi {

enum class EventKind : uint8_t {
  kScanComplete,
  kScanFailed,
  kConnected,
  kConnectFailed,
  kDisconnected,
  kRoamed,
  kInterfaceAdded,
  kInterfaceRemoved,
  kRadio,
};

// "scan-complete", ..., as records name the kind.
const char* EventKindName(EventKind kind);

// What the OS calls the notification behind the event: the record's
// `code` is its Windows SDK enumerator name, on every OS.
enum class CodeSource : uint8_t { kAcm, kMsm };

// "wlan_notification_acm_scan_complete", ...: the SDK's enumerator name of
// a code that makes an event; "" for the others.
const char* EventCodeName(CodeSource source, uint16_t code);

// An adapter as the backend knew it when the event happened. Immutable:
// a rename makes a new one; events keep the one they were made with.
struct Adapter {
  // Windows: the interface GUID; Linux: the name's v5 UUID. In the order the
  // text form writes it (RFC 4122's), not GUID's in-memory order.
  uint8_t id[16] = {};
  std::string name;         // UTF-8; empty: none known
  std::string description;  // UTF-8; empty: none known
};

enum class ReasonSpace : uint8_t {
  kNone,       // the event carries no reason
  kWlan,       // a WLAN_REASON_CODE
  kIeee80211,  // an IEEE 802.11 reason or status code
};

struct Reason {
  ReasonSpace space = ReasonSpace::kNone;
  bool status = false;  // kIeee80211: a status code (refused association), not a reason
  int8_t byPeer = -1;   // kIeee80211: 1 sent by the AP, 0 local; -1 unknown
  uint32_t code = 0;
};

enum class RadioState : uint8_t { kUnknown, kOn, kOff };

// What only some events carry: the network's name, the profile's, the
// reason's wording. Out of line, so that the common event (a scan, a
// disconnection without them) is small to queue and allocates nothing.
struct EventDetails {
  uint8_t ssidLength = 0;  // with hasSsid
  bool hasSsid = false;
  uint8_t ssid[32] = {};
  // The profile's name, UTF-8; null: none.
  std::shared_ptr<const std::string> profile;
  // The system's wording of the reason, UTF-8, resolved on the backend's
  // thread; null: none.
  std::shared_ptr<const std::string> reasonText;
};

struct Event {
  // 64 bytes on 64-bit targets, members ordered by size: a queue holds
  // many.
  // ms since the epoch, when the backend got it; 0: when it is first
  // queued (TimeOnce, event_time.h), a moment later.
  double time = 0;
  std::shared_ptr<const Adapter> adapter;  // null: the OS named none
  Reason reason;
  uint16_t code = 0;  // the Native Wifi notification code of codeSource
  EventKind kind = EventKind::kScanComplete;
  CodeSource codeSource = CodeSource::kAcm;
  int16_t attempts = -1;                       // failed attempts before this outcome; -1 unknown
  RadioState software = RadioState::kUnknown;  // kRadio
  RadioState hardware = RadioState::kUnknown;  // kRadio
  bool hasBssid = false;
  // Identical to the notification just before it from the same session, as
  // Windows' duplicate rule judges it (DuplicateRule): watchers that ignore
  // duplicates drop it when they saw that one.
  bool repeats = false;
  uint8_t bssid[6] = {};

  // Shared by the copies of one event (each environment's queue): written
  // only by the backend, before the event is handed over.
  const EventDetails& Details() const { return details ? *details : NoDetails(); }
  EventDetails& MutableDetails() {
    if (!details) {
      details = std::make_shared<EventDetails>();
    } else if (details.use_count() > 1) {
      details = std::make_shared<EventDetails>(*details);
    }
    return *details;
  }
  bool HasDetails() const { return details != nullptr; }

 private:
  static const EventDetails& NoDetails() {
    static const EventDetails none;
    return none;
  }
  std::shared_ptr<EventDetails> details;  // null: none of them
};
static_assert(sizeof(void*) != 8 || sizeof(Event) == 64, "a queued event's size");

}  // namespace wifi
