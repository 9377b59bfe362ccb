#include "nl80211_messages.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cstring>
#include <limits>

namespace wlannl {

namespace {

constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

constexpr std::size_t kMessageHeaderSize = Align4(sizeof(nlmsghdr));
constexpr std::size_t kGenlHeaderSize = Align4(sizeof(genlmsghdr));
constexpr std::size_t kAttributeHeaderSize = Align4(sizeof(nlattr));
constexpr std::size_t kSsidMaxLength = 32;

// The buffer comes straight from recv: copy out instead of casting.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Calls visit(header, payload, payloadSize) for each whole message, and
// stops at the first one whose length does not fit what is left.
template <typename Visit>
void ForEachMessage(const uint8_t* data, std::size_t length, Visit&& visit) {
  std::size_t offset = 0;
  while (length - offset >= kMessageHeaderSize) {
    nlmsghdr header = Read<nlmsghdr>(data + offset);
    std::size_t size = header.nlmsg_len;
    if (size < kMessageHeaderSize || size > length - offset) return;
    visit(header, data + offset + kMessageHeaderSize, size - kMessageHeaderSize);
    std::size_t step = Align4(size);
    if (step >= length - offset) return;
    offset += step;
  }
}

// Likewise for the attributes in a payload: visit(type, value, valueSize).
template <typename Visit>
void ForEachAttribute(const uint8_t* data, std::size_t length, Visit&& visit) {
  std::size_t offset = 0;
  while (length - offset >= kAttributeHeaderSize) {
    nlattr header = Read<nlattr>(data + offset);
    std::size_t size = header.nla_len;
    if (size < kAttributeHeaderSize || size > length - offset) return;
    visit(static_cast<uint16_t>(header.nla_type & NLA_TYPE_MASK),
          data + offset + kAttributeHeaderSize, size - kAttributeHeaderSize);
    std::size_t step = Align4(size);
    if (step >= length - offset) return;
    offset += step;
  }
}

// A string attribute holding exactly `name` and its terminating NUL.
bool HoldsName(const uint8_t* value, std::size_t size, const char* name) {
  const std::size_t n = std::strlen(name) + 1;
  return size >= n && std::memcmp(value, name, n) == 0;
}

void ReadGroups(const uint8_t* data, std::size_t length, FamilyInfo& family) {
  ForEachAttribute(data, length, [&](uint16_t, const uint8_t* entry, std::size_t entrySize) {
    uint32_t id = 0;
    uint32_t* slot = nullptr;
    ForEachAttribute(entry, entrySize, [&](uint16_t type, const uint8_t* value, std::size_t size) {
      if (type == CTRL_ATTR_MCAST_GRP_ID && size == sizeof(uint32_t)) {
        id = Read<uint32_t>(value);
      } else if (type == CTRL_ATTR_MCAST_GRP_NAME) {
        if (HoldsName(value, size, NL80211_MULTICAST_GROUP_SCAN)) slot = &family.scanGroup;
        if (HoldsName(value, size, NL80211_MULTICAST_GROUP_MLME)) slot = &family.mlmeGroup;
        if (HoldsName(value, size, NL80211_MULTICAST_GROUP_CONFIG)) slot = &family.configGroup;
        if (HoldsName(value, size, "notify")) slot = &family.notifyGroup;
      }
    });
    if (slot != nullptr && id != 0) *slot = id;
  });
}

// The family a controller message describes, if it names `name` and has an
// id that can be a family's.
bool ReadFamily(const uint8_t* data, std::size_t length, const char* name, FamilyInfo& family) {
  bool haveId = false;
  bool named = false;
  ForEachAttribute(data, length, [&](uint16_t type, const uint8_t* value, std::size_t size) {
    if (type == CTRL_ATTR_FAMILY_ID && size == sizeof(uint16_t)) {
      family.id = Read<uint16_t>(value);
      haveId = true;
    } else if (type == CTRL_ATTR_FAMILY_NAME) {
      named = HoldsName(value, size, name);
    } else if (type == CTRL_ATTR_MCAST_GROUPS) {
      ReadGroups(value, size, family);
    }
  });
  // Below NLMSG_MIN_TYPE are netlink's own messages (errors, done), never a family.
  return haveId && named && family.id >= NLMSG_MIN_TYPE;
}

template <typename T>
std::optional<T> Exactly(const uint8_t* value, std::size_t size) {
  if (size != sizeof(T)) return std::nullopt;
  return Read<T>(value);
}

std::optional<MacAddress> Address(const uint8_t* value, std::size_t size) {
  if (size != sizeof(MacAddress)) return std::nullopt;
  MacAddress mac;
  std::memcpy(mac.data(), value, mac.size());
  return mac;
}

// A string attribute: up to its NUL, which must be there.
std::string Text(const uint8_t* value, std::size_t size) {
  const void* nul = std::memchr(value, 0, size);
  if (nul == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(value),
                     static_cast<const uint8_t*>(nul) - value);
}

void ReadBss(const uint8_t* data, std::size_t length, EventInfo& info) {
  ForEachAttribute(data, length, [&](uint16_t type, const uint8_t* value, std::size_t size) {
    switch (type) {
      case NL80211_BSS_BSSID:
        info.bssid = Address(value, size);
        break;
      case NL80211_BSS_STATUS: {
        const std::optional<uint32_t> status = Exactly<uint32_t>(value, size);
        info.associated = status == NL80211_BSS_STATUS_ASSOCIATED;
        break;
      }
      case NL80211_BSS_INFORMATION_ELEMENTS:
        info.bssSsid = SsidElement(value, size);
        break;
      default:
        break;
    }
  });
}

EventInfo ReadEvent(const uint8_t* data, std::size_t length) {
  EventInfo info;
  std::optional<std::vector<uint8_t>> requestSsid;
  ForEachAttribute(data, length, [&](uint16_t type, const uint8_t* value, std::size_t size) {
    switch (type) {
      case NL80211_ATTR_IFINDEX:
        info.ifindex = Exactly<uint32_t>(value, size);
        break;
      case NL80211_ATTR_WIPHY:
        info.wiphy = Exactly<uint32_t>(value, size);
        break;
      case NL80211_ATTR_IFTYPE:
        info.iftype = Exactly<uint32_t>(value, size);
        break;
      case NL80211_ATTR_IFNAME:
        info.ifname = Text(value, size);
        break;
      case NL80211_ATTR_MAC:
        info.mac = Address(value, size);
        break;
      case NL80211_ATTR_SSID:
        if (size <= kSsidMaxLength) info.ssid = std::vector<uint8_t>(value, value + size);
        break;
      case NL80211_ATTR_REQ_IE:
        requestSsid = SsidElement(value, size);
        break;
      case NL80211_ATTR_STATUS_CODE:
        info.status = Exactly<uint16_t>(value, size);
        break;
      case NL80211_ATTR_REASON_CODE:
        info.reason = Exactly<uint16_t>(value, size);
        break;
      case NL80211_ATTR_DISCONNECTED_BY_AP:
        info.byAp = true;
        break;
      case NL80211_ATTR_TIMED_OUT:
        info.timedOut = true;
        break;
      case NL80211_ATTR_BSS:
        ReadBss(value, size, info);
        break;
      default:
        break;
    }
  });
  if (!info.ssid) info.ssid = std::move(requestSsid);
  return info;
}

}  // namespace

std::optional<std::vector<uint8_t>> SsidElement(const uint8_t* data, std::size_t length) {
  // Each element: id, length, that many bytes.
  std::size_t offset = 0;
  while (length - offset >= 2) {
    const uint8_t id = data[offset];
    const std::size_t size = data[offset + 1];
    if (size > length - offset - 2) return std::nullopt;
    if (id == 0) {
      if (size > kSsidMaxLength) return std::nullopt;
      return std::vector<uint8_t>(data + offset + 2, data + offset + 2 + size);
    }
    offset += 2 + size;
  }
  return std::nullopt;
}

std::vector<uint8_t> FamilyRequest(uint32_t seq, const char* name) {
  const std::size_t nameSize = std::strlen(name) + 1;
  const std::size_t attributeSize = kAttributeHeaderSize + nameSize;
  const std::size_t total = kMessageHeaderSize + kGenlHeaderSize + Align4(attributeSize);
  std::vector<uint8_t> out(total, 0);

  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(total);
  header.nlmsg_type = GENL_ID_CTRL;
  header.nlmsg_flags = NLM_F_REQUEST;
  header.nlmsg_seq = seq;
  genlmsghdr genl{};
  genl.cmd = CTRL_CMD_GETFAMILY;
  genl.version = 1;
  nlattr attribute{};
  attribute.nla_len = static_cast<uint16_t>(attributeSize);
  attribute.nla_type = CTRL_ATTR_FAMILY_NAME;

  uint8_t* at = out.data();
  std::memcpy(at, &header, sizeof header);
  at += kMessageHeaderSize;
  std::memcpy(at, &genl, sizeof genl);
  at += kGenlHeaderSize;
  std::memcpy(at, &attribute, sizeof attribute);
  std::memcpy(at + kAttributeHeaderSize, name, nameSize);
  return out;
}

FamilyReply ParseFamilyReply(const uint8_t* data, std::size_t length, uint32_t seq,
                             const char* name) {
  FamilyReply reply;
  ForEachMessage(
      data, length, [&](const nlmsghdr& header, const uint8_t* payload, std::size_t size) {
        if (reply.kind != FamilyReply::kNone || header.nlmsg_seq != seq) return;
        if (header.nlmsg_type == NLMSG_ERROR) {
          if (size < sizeof(int32_t)) return;
          int32_t error = Read<int32_t>(payload);
          // Zero is an acknowledgement, which we never ask for. The lowest
          // value is the negation of no errno (and negating it overflows).
          if (error < 0 && error != std::numeric_limits<int32_t>::min()) {
            reply.kind = FamilyReply::kError;
            reply.error = -error;
          }
          return;
        }
        if (header.nlmsg_type != GENL_ID_CTRL || size < kGenlHeaderSize) return;
        if (Read<genlmsghdr>(payload).cmd != CTRL_CMD_NEWFAMILY) return;
        FamilyInfo family;
        if (ReadFamily(payload + kGenlHeaderSize, size - kGenlHeaderSize, name, family)) {
          reply.kind = FamilyReply::kFound;
          reply.family = family;
        }
      });
  return reply;
}

std::vector<Message> ParseMessages(const uint8_t* data, std::size_t length, uint16_t familyId) {
  std::vector<Message> messages;
  ForEachMessage(
      data, length, [&](const nlmsghdr& header, const uint8_t* payload, std::size_t size) {
        if (size < kGenlHeaderSize) return;
        const uint8_t command = Read<genlmsghdr>(payload).cmd;
        if (header.nlmsg_type == GENL_ID_CTRL) {
          if (command != CTRL_CMD_NEWFAMILY && command != CTRL_CMD_DELFAMILY) return;
          FamilyInfo family;
          if (ReadFamily(payload + kGenlHeaderSize, size - kGenlHeaderSize, kNl80211Family,
                         family)) {
            messages.push_back({Message::kFamilyChanged, 0, {}});
          }
          return;
        }
        if (familyId >= NLMSG_MIN_TYPE && header.nlmsg_type == familyId) {
          messages.push_back({Message::kEvent, command,
                              ReadEvent(payload + kGenlHeaderSize, size - kGenlHeaderSize)});
        }
      });
  return messages;
}

std::vector<uint8_t> DumpRequest(uint16_t familyId, uint8_t command, uint32_t seq,
                                 uint32_t ifindex) {
  const std::size_t attributes = ifindex != 0 ? kAttributeHeaderSize + sizeof ifindex : 0;
  // Whole, a wiphy's description may not fit the dump's first buffer, and
  // the kernel then ends the dump with none: in parts it always does.
  const bool split = command == NL80211_CMD_GET_WIPHY;
  const std::size_t total =
      kMessageHeaderSize + kGenlHeaderSize + attributes + (split ? kAttributeHeaderSize : 0);
  std::vector<uint8_t> out(total, 0);
  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(total);
  header.nlmsg_type = familyId;
  header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  header.nlmsg_seq = seq;
  genlmsghdr genl{};
  genl.cmd = command;
  genl.version = 1;
  uint8_t* at = out.data();
  std::memcpy(at, &header, sizeof header);
  at += kMessageHeaderSize;
  std::memcpy(at, &genl, sizeof genl);
  at += kGenlHeaderSize;
  if (ifindex != 0) {
    nlattr attribute{};
    attribute.nla_len = static_cast<uint16_t>(attributes);
    attribute.nla_type = NL80211_ATTR_IFINDEX;
    std::memcpy(at, &attribute, sizeof attribute);
    std::memcpy(at + kAttributeHeaderSize, &ifindex, sizeof ifindex);
    at += attributes;
  }
  if (split) {
    nlattr flag{};
    flag.nla_len = static_cast<uint16_t>(kAttributeHeaderSize);
    flag.nla_type = NL80211_ATTR_SPLIT_WIPHY_DUMP;
    std::memcpy(at, &flag, sizeof flag);
  }
  return out;
}

DumpPart ParseDumpPart(const uint8_t* data, std::size_t length, uint16_t familyId, uint32_t seq) {
  DumpPart part;
  ForEachMessage(
      data, length, [&](const nlmsghdr& header, const uint8_t* payload, std::size_t size) {
        if (part.done || header.nlmsg_seq != seq) return;
        if (header.nlmsg_type == NLMSG_DONE) {
          part.done = true;
          return;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
          if (size < sizeof(int32_t)) return;
          const int32_t error = Read<int32_t>(payload);
          if (error < 0 && error != std::numeric_limits<int32_t>::min()) {
            part.done = true;
            part.error = -error;
          }
          return;
        }
        if (familyId < NLMSG_MIN_TYPE || header.nlmsg_type != familyId) return;
        if (size < kGenlHeaderSize) return;
        part.messages.push_back({Message::kEvent, Read<genlmsghdr>(payload).cmd,
                                 ReadEvent(payload + kGenlHeaderSize, size - kGenlHeaderSize)});
      });
  return part;
}

std::vector<LinkMessage> ParseLinkMessages(const uint8_t* data, std::size_t length) {
  std::vector<LinkMessage> out;
  constexpr std::size_t kInfoSize = Align4(sizeof(ifinfomsg));
  ForEachMessage(
      data, length, [&](const nlmsghdr& header, const uint8_t* payload, std::size_t size) {
        if (header.nlmsg_type != RTM_NEWLINK && header.nlmsg_type != RTM_DELLINK) return;
        if (size < kInfoSize) return;
        const ifinfomsg link = Read<ifinfomsg>(payload);
        if (link.ifi_index <= 0) return;
        LinkMessage message;
        message.kind = header.nlmsg_type == RTM_NEWLINK ? LinkMessage::kNew : LinkMessage::kDeleted;
        message.ifindex = static_cast<uint32_t>(link.ifi_index);
        message.running = (link.ifi_flags & IFF_RUNNING) != 0;
        ForEachAttribute(payload + kInfoSize, size - kInfoSize,
                         [&](uint16_t type, const uint8_t* value, std::size_t valueSize) {
                           if (type == IFLA_IFNAME) {
                             message.name = Text(value, valueSize);
                           } else if (type == IFLA_OPERSTATE) {
                             message.operstate = Exactly<uint8_t>(value, valueSize);
                           }
                         });
        out.push_back(std::move(message));
      });
  return out;
}

}  // namespace wlannl
