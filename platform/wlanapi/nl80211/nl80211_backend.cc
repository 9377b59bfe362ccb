#include "nl80211_backend.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "event_filter.h"
#include "group_membership.h"
#include "nl80211_messages.h"
#include "notification_map.h"

namespace wlannl {

namespace {

constexpr std::size_t kReceiveBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLargestReply = std::size_t{1024} * 1024;
constexpr int kReplyTimeoutSeconds = 2;
constexpr int kRepliesToSkip = 16;
constexpr std::chrono::milliseconds kPauseAfterError{100};

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd >= 0) close(fd);
  }
  int get() const { return fd; }
  int release() {
    int out = fd;
    fd = -1;
    return out;
  }
  void reset(int next) {
    if (fd >= 0) close(fd);
    fd = next;
  }

 private:
  int fd = -1;
};

DWORD FromErrno(int error) {
  switch (error) {
    case ENOMEM:
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      // No generic netlink, no nl80211 (no Wi-Fi driver loaded), or a kernel
      // that does not answer: there is no Wi-Fi service to talk to.
      return ERROR_SERVICE_NOT_ACTIVE;
  }
}

bool FromKernel(const sockaddr_nl& from) {
  return from.nl_family == AF_NETLINK && from.nl_pid == 0;
}

// A generic-netlink socket bound to a port of its own, whose replies time out.
DWORD OpenBound(UniqueFd& socketFd) {
  socketFd.reset(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
  if (socketFd.get() < 0) return FromErrno(errno);
  const int fd = socketFd.get();
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return FromErrno(errno);
  timeval timeout{kReplyTimeoutSeconds, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
    return FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// One request to the kernel, sent whole.
DWORD SendToKernel(int fd, const std::vector<uint8_t>& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  return sent < 0 ? FromErrno(errno) : ERROR_SUCCESS;
}

// What the kernel says of the family `name`, asked on `fd` (made by
// OpenBound, and joined to no group).
DWORD Resolve(int fd, const char* name, FamilyInfo& family) {
  static std::atomic<uint32_t> sequence{1};
  const uint32_t seq = sequence.fetch_add(1, std::memory_order_relaxed);
  std::vector<uint8_t> request = FamilyRequest(seq, name);
  DWORD result = SendToKernel(fd, request);
  if (result != ERROR_SUCCESS) return result;

  std::vector<uint8_t> buffer(kReceiveBufferSize);
  for (int skipped = 0; skipped < kRepliesToSkip;) {
    // The family's reply lists all its operations: size the buffer to it.
    ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    buffer.resize(std::min(std::max(static_cast<std::size_t>(size), buffer.size()), kLargestReply));
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           &fromSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    ++skipped;
    if (!FromKernel(from)) continue;
    FamilyReply reply = ParseFamilyReply(buffer.data(), static_cast<std::size_t>(got), seq, name);
    if (reply.kind == FamilyReply::kFound) {
      family = reply.family;
      return ERROR_SUCCESS;
    }
    if (reply.kind == FamilyReply::kError) return FromErrno(reply.error);
  }
  return ERROR_SERVICE_NOT_ACTIVE;
}

// What the kernel says of nl80211, asked on a socket that is closed again.
DWORD ResolveNl80211(FamilyInfo& family) {
  UniqueFd probe;
  DWORD result = OpenBound(probe);
  if (result != ERROR_SUCCESS) return result;
  return Resolve(probe.get(), kNl80211Family, family);
}

DWORD JoinGroup(int fd, uint32_t group) {
  if (group == 0) return ERROR_NOT_SUPPORTED;
  if (setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    return FromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// Sends the dump request and collects its answer's messages.
DWORD Dump(int fd, uint16_t family, uint8_t command, uint32_t ifindex, std::vector<Message>& out) {
  static std::atomic<uint32_t> sequence{1};
  const uint32_t seq = sequence.fetch_add(1, std::memory_order_relaxed);
  std::vector<uint8_t> request = DumpRequest(family, command, seq, ifindex);
  DWORD result = SendToKernel(fd, request);
  if (result != ERROR_SUCCESS) return result;
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  for (;;) {
    ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    buffer.resize(std::min(std::max(static_cast<std::size_t>(size), buffer.size()), kLargestReply));
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           &fromSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (!FromKernel(from)) continue;
    DumpPart part = ParseDumpPart(buffer.data(), static_cast<std::size_t>(got), family, seq);
    for (Message& message : part.messages) out.push_back(std::move(message));
    if (part.done) return part.error == 0 ? ERROR_SUCCESS : FromErrno(part.error);
  }
}

std::string NameOfIndex(uint32_t ifindex) {
  char name[IF_NAMESIZE] = {};
  if (if_indextoname(ifindex, name) == nullptr) return {};
  return name;
}

// Joining a group twice changes nothing: the socket gets each event once.
DWORD Join(int fd, const FamilyInfo& family) {
  for (uint32_t group : {family.scanGroup, family.mlmeGroup, family.configGroup}) {
    DWORD result = JoinGroup(fd, group);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

// Whether the socket still belongs to both groups of `family`, ERROR_SUCCESS
// if so; a failure to ask is reported, never taken as membership.
DWORD CheckJoined(int fd, const FamilyInfo& family, bool& joined) {
  joined = true;
  for (uint32_t group : {family.scanGroup, family.mlmeGroup, family.configGroup}) {
    const Membership membership = CheckMembership(fd, group);
    switch (membership.state) {
      case Membership::kMember:
      case Membership::kUnlisted:
        break;
      case Membership::kNotMember:
        joined = false;
        break;
      case Membership::kFailed:
        return FromErrno(membership.error);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::optional<std::vector<InterfaceState>> DumpInterfaces(uint16_t family) {
  if (family == 0) return std::vector<InterfaceState>{};
  UniqueFd probe;
  if (OpenBound(probe) != ERROR_SUCCESS) return std::nullopt;
  std::vector<Message> replies;
  if (Dump(probe.get(), family, NL80211_CMD_GET_INTERFACE, 0, replies) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<InterfaceState> interfaces;
  for (const Message& reply : replies) {
    const EventInfo& info = reply.info;
    if (reply.command != NL80211_CMD_NEW_INTERFACE || !info.ifindex || info.ifname.empty())
      continue;
    InterfaceState state;
    state.ifindex = *info.ifindex;
    state.name = info.ifname;
    state.iftype = info.iftype;
    state.wiphy = info.wiphy;
    // The kernel names the SSID of a station's link while there is one.
    if (info.ssid && IsStation(state)) {
      state.connected = true;
      state.ssid = *info.ssid;
      std::vector<Message> bsses;
      if (Dump(probe.get(), family, NL80211_CMD_GET_SCAN, state.ifindex, bsses) == ERROR_SUCCESS) {
        for (const Message& bss : bsses) {
          if (bss.info.associated && bss.info.bssid) state.bssid = bss.info.bssid;
        }
      }
    }
    interfaces.push_back(std::move(state));
  }
  return interfaces;
}

DWORD CurrentInterfaces(std::vector<InterfaceState>& interfaces) {
  FamilyInfo family;
  DWORD result = ResolveNl80211(family);
  if (result != ERROR_SUCCESS) return result;
  std::optional<std::vector<InterfaceState>> now = DumpInterfaces(family.id);
  if (!now) return ERROR_SERVICE_NOT_ACTIVE;
  interfaces = std::move(*now);
  return ERROR_SUCCESS;
}

Nl80211Backend& Nl80211Backend::Instance() {
  static Nl80211Backend* backend = new Nl80211Backend;  // never freed, see header
  return *backend;
}

DWORD Nl80211Backend::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    // Asked on every open, so that an open fails once the Wi-Fi stack is
    // gone; the probe is closed before returning.
    FamilyInfo family;
    DWORD result = ResolveNl80211(family);
    if (result != ERROR_SUCCESS) return result;
    result = table.Open(client);
    if (result == ERROR_SUCCESS) *negotiatedVersion = 2;
    return result;
  } catch (...) {
    // Out of memory; nothing may unwind into C.
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Nl80211Backend::Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                               WLAN_NOTIFICATION_CALLBACK callback, PVOID context,
                               DWORD* previousSources) {
  if (sources != WLAN_NOTIFICATION_SOURCE_NONE) {
    if ((sources & WLAN_NOTIFICATION_SOURCE_ACM) == 0) return ERROR_NOT_SUPPORTED;
    if (callback == nullptr) return ERROR_INVALID_PARAMETER;
    if (!table.Has(client)) return ERROR_INVALID_HANDLE;
    // Joined before the registration is listed, and the reader looks at the
    // list only after a datagram has arrived: whatever the kernel sends once
    // this call returns reaches the registration.
    try {
      DWORD result = Listen(sources);
      if (result != ERROR_SUCCESS) return result;
    } catch (...) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  return table.Register(client, sources, ignoreDuplicate, callback, context, previousSources);
}

DWORD Nl80211Backend::Close(uintptr_t client) { return table.Close(client); }

DWORD Nl80211Backend::Listen(DWORD sources) {
  std::lock_guard<std::mutex> lock(setup);
  if (listenFd >= 0) {
    DWORD result = PassLocked(CommandsFor(sources));
    if (result != ERROR_SUCCESS) return result;
    if (joined.id != 0) {
      bool member = false;
      result = CheckJoined(listenFd, joined, member);
      if (result != ERROR_SUCCESS) return result;
      if (member) return ERROR_SUCCESS;
    }
    // cfg80211 was unloaded, and with its family the kernel dropped the
    // socket from the groups; the reader may not have heard of the family
    // that is there now: join it before the registration counts.
    uint16_t ignored = 0;
    return SyncLocked(ignored);
  }
  UniqueFd shared;
  DWORD result = OpenBound(shared);
  if (result != ERROR_SUCCESS) return result;
  const int fd = shared.get();
  // The controller's notices come first: whatever happens to nl80211 once
  // the socket is in their group reaches the reader.
  FamilyInfo controller;
  result = Resolve(fd, kControllerFamily, controller);
  if (result != ERROR_SUCCESS) return result;
  // From here on the kernel holds back what the registrations cannot use.
  // Without a filter everything passes, and the reader drops it itself.
  std::vector<uint8_t> commands = CommandsFor(sources);
  filtered = AttachEventFilter(fd, commands) == 0;
  if (filtered) passed = std::move(commands);
  result = JoinGroup(fd, controller.notifyGroup);
  if (result != ERROR_SUCCESS) return result;
  FamilyInfo family;
  result = ResolveNl80211(family);
  if (result != ERROR_SUCCESS) return result;
  result = Join(fd, family);
  if (result != ERROR_SUCCESS) return result;
  // The reply's timeout would wake the reader for nothing: it sleeps until
  // the kernel sends.
  timeval never{0, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &never, sizeof never) != 0) return FromErrno(errno);
  // Never joined, and its socket never closed: like the backend, they live
  // until the process ends. A failure to start leaves nothing behind.
  const uint16_t id = family.id;
  std::thread([this, fd, id] { Read(fd, id); }).detach();
  listenFd = shared.release();
  joined = family;
  return ERROR_SUCCESS;
}

DWORD Nl80211Backend::PassLocked(const std::vector<uint8_t>& commands) {
  if (!filtered) return ERROR_SUCCESS;
  std::vector<uint8_t> wanted;
  std::set_union(passed.begin(), passed.end(), commands.begin(), commands.end(),
                 std::back_inserter(wanted));
  if (wanted == passed) return ERROR_SUCCESS;
  if (AttachEventFilter(listenFd, wanted) == 0) {
    passed = std::move(wanted);
    return ERROR_SUCCESS;
  }
  // The narrower filter would hold back what this registration is owed:
  // rather everything than that.
  const int error = DetachEventFilter(listenFd);
  if (error != 0) return FromErrno(error);
  filtered = false;
  passed.clear();
  return ERROR_SUCCESS;
}

DWORD Nl80211Backend::SyncLocked(uint16_t& id) {
  id = 0;
  FamilyInfo family;
  DWORD result = ResolveNl80211(family);
  if (result != ERROR_SUCCESS) {
    joined = FamilyInfo{};
    return result;
  }
  result = Join(listenFd, family);
  if (result != ERROR_SUCCESS) return result;
  joined = family;
  id = family.id;
  return ERROR_SUCCESS;
}

uint16_t Nl80211Backend::Resync() {
  std::lock_guard<std::mutex> lock(setup);
  uint16_t id = 0;
  SyncLocked(id);
  return id;
}

void Nl80211Backend::RefreshTargets(std::vector<Target>& targets, uint64_t& seen) {
  // Withdrawn registrations still in a stale copy are never called: each
  // delivery checks.
  const uint64_t now = table.Version();
  if (seen == now) return;
  targets = table.Snapshot();
  seen = now;
}

void Nl80211Backend::Read(int fd, uint16_t family) {
  // Named, so that its wake-ups can be told from the process's other threads.
  pthread_setname_np(pthread_self(), "wlan-nl80211");
  std::vector<uint8_t> buffer;
  std::vector<Target> targets;
  uint64_t seen = 0;
  EventMapper mapper(NameOfIndex);
  // What is there before the first event; an interface that a failed dump
  // missed is learnt from its events.
  if (auto now = DumpInterfaces(family)) mapper.Reset(std::move(*now), false);
  auto deliver = [&](const std::vector<std::unique_ptr<Notification>>& notifications) {
    if (notifications.empty()) return;
    RefreshTargets(targets, seen);
    for (const auto& notification : notifications) {
      // Each callee gets a copy of the record of its own, for its call only;
      // only the registrations that asked for its source.
      for (const Target& target : targets) target->Deliver(&notification->Record(), true);
    }
  };
  // Once the family may have changed: join what is there, and tell of the
  // interfaces that came or went unheard.
  auto resync = [&] {
    family = Resync();
    if (auto now = DumpInterfaces(family)) deliver(mapper.Reset(std::move(*now), true));
  };
  for (;;) {
    // Nothing may end the reader: a datagram that cannot be handled (no
    // memory) is dropped.
    try {
      if (buffer.size() != kReceiveBufferSize) buffer.resize(kReceiveBufferSize);
      sockaddr_nl from{};
      iovec part{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      ssize_t got = recvmsg(fd, &message, 0);
      if (got < 0) {
        // ENOBUFS: the socket was full and the kernel dropped messages, the
        // controller's notices perhaps among them: learn the family anew.
        // What the socket still holds is read on. Anything else is passing
        // (the socket stays ours): wait a little rather than spin.
        if (errno == ENOBUFS) {
          resync();
        } else if (errno != EINTR) {
          std::this_thread::sleep_for(kPauseAfterError);
        }
        continue;
      }
      if (!FromKernel(from)) continue;
      // A datagram larger than the buffer arrives cut (MSG_TRUNC); the parser
      // skips the message that does not fit.
      for (const Message& parsed :
           ParseMessages(buffer.data(), static_cast<std::size_t>(got), family)) {
        if (parsed.kind == Message::kFamilyChanged) {
          // The notice may be old news by now: ask what is there, and join
          // its groups under their current ids.
          resync();
          continue;
        }
        deliver(mapper.Map(parsed));
      }
    } catch (...) {
    }
  }
}

}  // namespace wlannl
