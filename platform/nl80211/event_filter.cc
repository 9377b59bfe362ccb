#include "event_filter.h"

#include <errno.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

namespace wlannl {

namespace {

// Where the headers' fields sit in the datagram.
constexpr uint32_t kTypeOffset = offsetof(nlmsghdr, nlmsg_type);
constexpr uint32_t kCommandOffset = NLMSG_HDRLEN + offsetof(genlmsghdr, cmd);
constexpr uint32_t kHeadersSize = NLMSG_HDRLEN + GENL_HDRLEN;
constexpr uint32_t kPass = std::numeric_limits<uint32_t>::max();  // the whole datagram
constexpr uint32_t kDrop = 0;

sock_filter Statement(uint16_t code, uint32_t k) { return {code, 0, 0, k}; }
sock_filter Jump(uint16_t code, uint32_t k, uint8_t ifTrue, uint8_t ifFalse) {
  return {code, ifTrue, ifFalse, k};
}

// A half-word load reads the bytes as big-endian; netlink's are the host's.
uint32_t AsLoaded(uint16_t value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return (uint32_t{bytes[0]} << 8) | bytes[1];
}

}  // namespace

std::vector<sock_filter> EventFilter(const std::vector<uint8_t>& commands) {
  const uint8_t controllerCommands[] = {CTRL_CMD_NEWFAMILY, CTRL_CMD_DELFAMILY};
  // The layout: the length test, the type test, a block per kind of message
  // (load the command, one test per command, drop), and the one pass at the
  // end. A jump goes to the instruction after it plus its offset.
  const std::size_t controllerStart = 5;
  const std::size_t eventStart = controllerStart + 1 + std::size(controllerCommands) + 1;
  const std::size_t passIndex = eventStart + 1 + commands.size() + 1;
  // Offsets are 8 bits: a list that long is not worth filtering.
  if (passIndex > std::numeric_limits<uint8_t>::max()) return {Statement(BPF_RET | BPF_K, kPass)};

  std::vector<sock_filter> program;
  program.push_back(Statement(BPF_LD | BPF_W | BPF_LEN, 0));
  program.push_back(Jump(BPF_JMP | BPF_JGE | BPF_K, kHeadersSize, 1, 0));
  program.push_back(Statement(BPF_RET | BPF_K, kDrop));
  program.push_back(Statement(BPF_LD | BPF_H | BPF_ABS, kTypeOffset));
  program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded(GENL_ID_CTRL), 0,
                         static_cast<uint8_t>(eventStart - controllerStart)));
  auto block = [&](const uint8_t* list, std::size_t count) {
    program.push_back(Statement(BPF_LD | BPF_B | BPF_ABS, kCommandOffset));
    for (std::size_t i = 0; i < count; ++i) {
      const auto toPass = static_cast<uint8_t>(passIndex - program.size() - 1);
      program.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, list[i], toPass, 0));
    }
    program.push_back(Statement(BPF_RET | BPF_K, kDrop));
  };
  block(controllerCommands, std::size(controllerCommands));
  block(commands.data(), commands.size());
  program.push_back(Statement(BPF_RET | BPF_K, kPass));
  return program;
}

int AttachEventFilter(int fd, const std::vector<uint8_t>& commands) {
  std::vector<sock_filter> program = EventFilter(commands);
  sock_fprog filter{};
  filter.len = static_cast<unsigned short>(program.size());
  filter.filter = program.data();
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0) return errno;
  return 0;
}

int DetachEventFilter(int fd) {
  int unused = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_DETACH_FILTER, &unused, sizeof unused) != 0) return errno;
  return 0;
}

}  // namespace wlannl
