// libFuzzer target: ParseMessages and ParseEvents on arbitrary datagrams,
// as the kernel's multicast groups could deliver them.
#include <linux/netlink.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "nl80211_messages.h"
#include "wlanapi.h"

namespace {

// The family id that the seed datagrams (test/nl80211.test.js) are sent as.
constexpr uint16_t kFamily = 0x1c;
// A netlink message header and a generic-netlink header: the least a
// reported message takes.
constexpr std::size_t kSmallestEvent = NLMSG_HDRLEN + 4;

bool Mapped(uint32_t code) {
  switch (code) {
    case wlan_notification_acm_scan_complete:
    case wlan_notification_acm_scan_fail:
    case wlan_notification_acm_connection_complete:
    case wlan_notification_acm_disconnected:
      return true;
    default:
      return false;
  }
}

std::vector<uint32_t> Parse(const uint8_t* data, std::size_t size, std::size_t shift,
                            uint16_t family) {
  fuzz::ExactCopy copy(data, size, shift);
  return wlannl::ParseEvents(copy.data(), copy.length(), family);
}

std::vector<wlannl::Message> Messages(const uint8_t* data, std::size_t size, uint16_t family) {
  fuzz::ExactCopy copy(data, size);
  return wlannl::ParseMessages(copy.data(), copy.length(), family);
}

bool Same(const std::vector<wlannl::Message>& a, const std::vector<wlannl::Message>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const wlannl::Message& x, const wlannl::Message& y) {
                      return x.kind == y.kind && x.command == y.command;
                    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<uint32_t> codes = Parse(data, size, 0, kFamily);
  for (uint32_t code : codes) FUZZ_CHECK(Mapped(code));
  FUZZ_CHECK(codes.size() <= size / kSmallestEvent);

  // No alignment is assumed of the buffer.
  FUZZ_CHECK(Parse(data, size, 1, kFamily) == codes);

  // Cutting the datagram short loses the messages that no longer fit and
  // invents none: what is left is a prefix of the whole's codes.
  const std::size_t cut = fuzz::CutPoint(data, size);
  const std::vector<uint32_t> head = Parse(data, cut, 0, kFamily);
  FUZZ_CHECK(head.size() <= codes.size());
  FUZZ_CHECK(std::equal(head.begin(), head.end(), codes.begin()));

  // Netlink's own message types are never a family.
  FUZZ_CHECK(Parse(data, size, 0, NLMSG_DONE).empty());

  // The codes are the reported commands among the messages, in order; a
  // notice that nl80211 came or went names it.
  const std::vector<wlannl::Message> messages = Messages(data, size, kFamily);
  FUZZ_CHECK(messages.size() <= size / kSmallestEvent);
  std::vector<uint32_t> mapped;
  for (const wlannl::Message& message : messages) {
    if (message.kind == wlannl::Message::kFamilyChanged) {
      FUZZ_CHECK(message.command == 0 && fuzz::Contains(data, size, "nl80211", 8));
      continue;
    }
    FUZZ_CHECK(message.kind == wlannl::Message::kEvent);
    const uint32_t code = wlannl::AcmCode(message.command);
    if (code != wlannl::kNoCode) mapped.push_back(code);
  }
  FUZZ_CHECK(mapped == codes);
  // With no family known, the notices are all that is left.
  std::vector<wlannl::Message> notices;
  for (const wlannl::Message& message : messages) {
    if (message.kind == wlannl::Message::kFamilyChanged) notices.push_back(message);
  }
  FUZZ_CHECK(Same(Messages(data, size, 0), notices));
  return 0;
}
