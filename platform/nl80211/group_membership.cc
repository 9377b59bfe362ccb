#include "group_membership.h"

#include <errno.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include <vector>

namespace wlannl {

Membership CheckMembership(int fd, uint32_t group) {
  if (group == 0) return {Membership::kNotMember, 0};
  // The kernel lists the groups as a bitmap of 32-bit words, group g at bit
  // g - 1, as far as the buffer reaches, and says how long the whole is.
  const uint32_t bit = group - 1;
  // The kernel fills only what fits but reports the whole length, which
  // sanitizers take as written: room for far more groups than generic
  // netlink hands out, and again with more should that not do.
  constexpr size_t kWords = 64;
  std::vector<uint32_t> words(bit / 32 + 1 > kWords ? bit / 32 + 1 : kWords);
  socklen_t size = 0;
  for (;;) {
    const auto room = static_cast<socklen_t>(words.size() * sizeof(uint32_t));
    size = room;
    if (getsockopt(fd, SOL_NETLINK, NETLINK_LIST_MEMBERSHIPS, words.data(), &size) != 0) {
      // Only an unknown option means a kernel that cannot list them; anything
      // else (a closed or foreign descriptor) says nothing of the joins.
      if (errno == ENOPROTOOPT) return {Membership::kUnlisted, 0};
      return {Membership::kFailed, errno};
    }
    if (size <= room) break;
    words.resize(size / sizeof(uint32_t) + 1);
  }
  if (size / sizeof(uint32_t) <= bit / 32) return {Membership::kNotMember, 0};
  const bool member = ((words[bit / 32] >> (bit % 32)) & 1) != 0;
  return {member ? Membership::kMember : Membership::kNotMember, 0};
}

}  // namespace wlannl
