// The kernel-side filter of the backend's shared socket: a classic BPF
// program that lets through only what the reader can use, so that the
// reader sleeps through the rest of what nl80211's groups carry
// (authentication, association, station and frame events: most of a
// connection's messages).
#pragma once

#include <linux/filter.h>

#include <cstdint>
#include <vector>

namespace wlannl {

// Passes the controller's CTRL_CMD_NEWFAMILY and CTRL_CMD_DELFAMILY notices,
// and every other message whose generic-netlink command is one of
// `commands`; drops the rest, and anything too short for the two headers.
// It looks at the first message of a datagram, which is all there is in
// what the kernel multicasts.
std::vector<sock_filter> EventFilter(const std::vector<uint8_t>& commands);

// Puts EventFilter(commands) on `fd` in place of any earlier filter: 0, or
// the errno.
int AttachEventFilter(int fd, const std::vector<uint8_t>& commands);

// Takes the filter off again, so that everything passes: 0, or the errno.
int DetachEventFilter(int fd);

}  // namespace wlannl
