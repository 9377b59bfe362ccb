// libFuzzer target: ParseFamilyReply on arbitrary datagrams, as the kernel
// could answer the family request.
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"
#include "nl80211_messages.h"

namespace {

// The sequence number that the seed replies (test/nl80211.test.js) carry.
constexpr uint32_t kSeq = 7;

wlannl::FamilyReply Parse(const uint8_t* data, std::size_t size, std::size_t shift) {
  fuzz::ExactCopy copy(data, size, shift);
  return wlannl::ParseFamilyReply(copy.data(), copy.length(), kSeq);
}

bool Same(const wlannl::FamilyReply& a, const wlannl::FamilyReply& b) {
  return a.kind == b.kind && a.error == b.error && a.family.id == b.family.id &&
         a.family.scanGroup == b.family.scanGroup && a.family.mlmeGroup == b.family.mlmeGroup &&
         a.family.notifyGroup == b.family.notifyGroup;
}

template <typename T>
bool Holds(const uint8_t* data, std::size_t size, T value) {
  return fuzz::Contains(data, size, &value, sizeof value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using wlannl::FamilyReply;
  const FamilyReply reply = Parse(data, size, 0);
  const wlannl::FamilyInfo& family = reply.family;
  switch (reply.kind) {
    case FamilyReply::kNone:
      FUZZ_CHECK(reply.error == 0 && family.id == 0);
      FUZZ_CHECK(family.scanGroup == 0 && family.mlmeGroup == 0 && family.notifyGroup == 0);
      break;
    case FamilyReply::kError:
      // An errno, as the kernel sends its negation.
      FUZZ_CHECK(reply.error > 0 && Holds(data, size, static_cast<int32_t>(-reply.error)));
      FUZZ_CHECK(family.id == 0 && family.scanGroup == 0 && family.mlmeGroup == 0 &&
                 family.notifyGroup == 0);
      break;
    case FamilyReply::kFound:
      // What is reported was in the bytes, by its name where it has one.
      FUZZ_CHECK(reply.error == 0);
      FUZZ_CHECK(family.id >= NLMSG_MIN_TYPE && Holds(data, size, family.id));
      FUZZ_CHECK(fuzz::Contains(data, size, "nl80211", 8));
      FUZZ_CHECK(family.scanGroup == 0 ||
                 (Holds(data, size, family.scanGroup) && fuzz::Contains(data, size, "scan", 5)));
      FUZZ_CHECK(family.mlmeGroup == 0 ||
                 (Holds(data, size, family.mlmeGroup) && fuzz::Contains(data, size, "mlme", 5)));
      FUZZ_CHECK(family.notifyGroup == 0 || (Holds(data, size, family.notifyGroup) &&
                                             fuzz::Contains(data, size, "notify", 7)));
      break;
    default:
      FUZZ_CHECK(!"a kind outside the enumeration");
  }

  // No alignment is assumed of the buffer.
  FUZZ_CHECK(Same(Parse(data, size, 1), reply));

  // Asked for the controller's family instead, a found reply names it.
  fuzz::ExactCopy copy(data, size);
  const FamilyReply controller =
      wlannl::ParseFamilyReply(copy.data(), copy.length(), kSeq, wlannl::kControllerFamily);
  if (controller.kind == FamilyReply::kFound) {
    FUZZ_CHECK(fuzz::Contains(data, size, "nlctrl", 7));
  } else {
    // Only the name tells the two apart: errors and non-replies are alike.
    FUZZ_CHECK(controller.kind == reply.kind || reply.kind == FamilyReply::kFound);
  }

  // The first reply to our request decides: bytes after it change nothing.
  const std::size_t cut = fuzz::CutPoint(data, size);
  const FamilyReply head = Parse(data, cut, 0);
  if (head.kind != FamilyReply::kNone) FUZZ_CHECK(Same(head, reply));
  return 0;
}
