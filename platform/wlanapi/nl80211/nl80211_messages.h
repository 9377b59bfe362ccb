// The generic-netlink messages that the nl80211 backend sends and reads:
// the request that resolves the nl80211 family, its reply, and the nl80211
// events. Readers check every length against the bytes received: a message
// or attribute that does not fit is skipped, and nothing past the end of the
// buffer is read. No alignment is assumed of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wlannl {

// Names of generic-netlink families.
constexpr char kNl80211Family[] = "nl80211";
constexpr char kControllerFamily[] = "nlctrl";

struct FamilyInfo {
  uint16_t id = 0;
  // 0 where the family offers no such group: nl80211's scan and mlme groups,
  // the controller's notify group.
  uint32_t scanGroup = 0;
  uint32_t mlmeGroup = 0;
  uint32_t notifyGroup = 0;
};

struct FamilyReply {
  enum Kind {
    kNone,   // no well-formed reply to our request in this datagram
    kFound,  // `family` holds what the kernel reported
    kError,  // the kernel refused: `error` is its errno (ENOENT: no such family)
  };
  Kind kind = kNone;
  int error = 0;
  FamilyInfo family;
};

// CTRL_CMD_GETFAMILY for the family `name`, with sequence number `seq`.
std::vector<uint8_t> FamilyRequest(uint32_t seq, const char* name = kNl80211Family);

// The reply to FamilyRequest(seq, name) in one received datagram.
FamilyReply ParseFamilyReply(const uint8_t* data, std::size_t length, uint32_t seq,
                             const char* name = kNl80211Family);

// One message of a datagram from the backend's socket that means something
// to it.
struct Message {
  enum Kind {
    kEvent,          // an nl80211 event of the family asked for: `command`
    kFamilyChanged,  // the controller announced that nl80211 came or went
  };
  Kind kind = kEvent;
  uint8_t command = 0;
};

// The messages of one received datagram, in order: nl80211 events of family
// `familyId`, and the controller's CTRL_CMD_NEWFAMILY and CTRL_CMD_DELFAMILY
// for nl80211 (whatever its id). Everything else is left out.
std::vector<Message> ParseMessages(const uint8_t* data, std::size_t length, uint16_t familyId);

// The auto-configuration code that an nl80211 event is reported as:
// NEW_SCAN_RESULTS, SCAN_ABORTED, CONNECT and DISCONNECT have one, every
// other command kNoCode.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
uint32_t AcmCode(uint8_t command);

// The nl80211 commands that a registration for `sources` (a mask of
// WLAN_NOTIFICATION_SOURCE_*) can be told of, in ascending order.
std::vector<uint8_t> CommandsFor(uint32_t sources);

// The auto-configuration codes of the nl80211 events (of family `familyId`)
// in one received datagram, in order: NEW_SCAN_RESULTS, SCAN_ABORTED,
// CONNECT and DISCONNECT; every other message adds nothing.
std::vector<uint32_t> ParseEvents(const uint8_t* data, std::size_t length, uint16_t familyId);

}  // namespace wlannl
