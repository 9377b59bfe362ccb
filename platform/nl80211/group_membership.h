// Whether a netlink socket still belongs to a multicast group. The kernel
// drops a socket from a family's groups when the family goes (cfg80211
// unloaded), without telling it: asking is the only way to know.
#pragma once

#include <cstdint>

namespace wlannl {

struct Membership {
  enum State {
    kMember,
    kNotMember,
    // The kernel cannot list memberships (before 4.2): the joins stand.
    kUnlisted,
    // The question failed: `error` is the errno.
    kFailed,
  };
  State state = kFailed;
  int error = 0;
};

// `group` counts from 1, as NETLINK_ADD_MEMBERSHIP takes it.
Membership CheckMembership(int fd, uint32_t group);

}  // namespace wlannl
