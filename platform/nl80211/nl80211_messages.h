// The generic-netlink messages that the nl80211 backend sends and reads:
// the requests that resolve a family and dump the interfaces or scan
// results, their replies, the nl80211 events and the controller's family
// notices. Readers check every length against the bytes received: a message
// or attribute that does not fit is skipped, and nothing past the end of the
// buffer is read. No alignment is assumed of the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wlannl {

// Names of generic-netlink families.
constexpr char kNl80211Family[] = "nl80211";
constexpr char kControllerFamily[] = "nlctrl";

struct FamilyInfo {
  uint16_t id = 0;
  // 0 where the family offers no such group: nl80211's scan, mlme and
  // config groups, the controller's notify group.
  uint32_t scanGroup = 0;
  uint32_t mlmeGroup = 0;
  uint32_t configGroup = 0;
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

using MacAddress = std::array<uint8_t, 6>;

// What an nl80211 message says of the interface and the link, as far as the
// backend reports it. Absent attributes, and those of the wrong size, are
// left empty.
struct EventInfo {
  std::optional<uint32_t> ifindex;
  std::optional<uint32_t> wiphy;
  std::optional<uint32_t> iftype;  // enum nl80211_iftype
  std::string ifname;              // without its NUL; empty when absent
  std::optional<MacAddress> mac;   // the BSSID of CONNECT and ROAM
  // NL80211_ATTR_SSID, else the SSID element of the request's elements.
  std::optional<std::vector<uint8_t>> ssid;
  std::optional<uint16_t> status;  // IEEE 802.11 status code (CONNECT)
  std::optional<uint16_t> reason;  // IEEE 802.11 reason code (DISCONNECT)
  bool byAp = false;               // NL80211_ATTR_DISCONNECTED_BY_AP
  bool timedOut = false;           // NL80211_ATTR_TIMED_OUT
  // The BSS of a scan dump entry (NL80211_ATTR_BSS): its BSSID, whether the
  // interface is associated with it, and its SSID element.
  std::optional<MacAddress> bssid;
  bool associated = false;
  std::optional<std::vector<uint8_t>> bssSsid;
};

// One message of a datagram from the backend's socket that means something
// to it.
struct Message {
  enum Kind {
    kEvent,          // an nl80211 message of the family asked for: `command`
    kFamilyChanged,  // the controller announced that nl80211 came or went
  };
  Kind kind = kEvent;
  uint8_t command = 0;
  EventInfo info;  // kEvent
};

// The messages of one received datagram, in order: nl80211 events of family
// `familyId`, and the controller's CTRL_CMD_NEWFAMILY and CTRL_CMD_DELFAMILY
// for nl80211 (whatever its id). Everything else is left out.
std::vector<Message> ParseMessages(const uint8_t* data, std::size_t length, uint16_t familyId);

// A dump request of the family `familyId` (NLM_F_DUMP) with command
// `command`, for the interface `ifindex` where it is not 0; the wiphys'
// (NL80211_CMD_GET_WIPHY) in parts (NL80211_ATTR_SPLIT_WIPHY_DUMP).
std::vector<uint8_t> DumpRequest(uint16_t familyId, uint8_t command, uint32_t seq,
                                 uint32_t ifindex = 0);

// What one datagram of the answer to a dump request brings.
struct DumpPart {
  std::vector<Message> messages;  // the family's messages with that sequence number
  bool done = false;              // NLMSG_DONE or an error ends the dump
  int error = 0;                  // the kernel's errno, where it refused
};
DumpPart ParseDumpPart(const uint8_t* data, std::size_t length, uint16_t familyId, uint32_t seq);

// What rtnetlink says of a network interface (RTM_NEWLINK, RTM_DELLINK):
// its name, and whether its link is up, as far as the backend follows it.
struct LinkMessage {
  enum Kind { kNew, kDeleted };
  Kind kind = kNew;
  uint32_t ifindex = 0;
  std::string name;                  // IFLA_IFNAME without its NUL; empty when absent
  std::optional<uint8_t> operstate;  // IFLA_OPERSTATE (IF_OPER_UP: 6)
  bool running = false;              // IFF_RUNNING: the operational state is up
};

// The link messages of one datagram from an rtnetlink socket, in order;
// everything else is left out.
std::vector<LinkMessage> ParseLinkMessages(const uint8_t* data, std::size_t length);

// The SSID element (id 0) of a list of information elements, if one fits.
std::optional<std::vector<uint8_t>> SsidElement(const uint8_t* data, std::size_t length);

}  // namespace wlannl
