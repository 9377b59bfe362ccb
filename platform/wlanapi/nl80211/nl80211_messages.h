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

struct FamilyInfo {
  uint16_t id = 0;
  uint32_t scanGroup = 0;  // 0 where the family offers no such group
  uint32_t mlmeGroup = 0;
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

// CTRL_CMD_GETFAMILY for "nl80211", with sequence number `seq`.
std::vector<uint8_t> FamilyRequest(uint32_t seq);

// The reply to FamilyRequest(seq) in one received datagram.
FamilyReply ParseFamilyReply(const uint8_t* data, std::size_t length, uint32_t seq);

// The auto-configuration codes of the nl80211 events (of family `familyId`)
// in one received datagram, in order: NEW_SCAN_RESULTS, SCAN_ABORTED,
// CONNECT and DISCONNECT; every other message adds nothing.
std::vector<uint32_t> ParseEvents(const uint8_t* data, std::size_t length, uint16_t familyId);

}  // namespace wlannl
