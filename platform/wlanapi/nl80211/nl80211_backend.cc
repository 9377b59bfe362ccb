#include "nl80211_backend.h"

#include <errno.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "group_membership.h"
#include "nl80211_messages.h"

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

// A generic-netlink socket, and what the kernel says of nl80211 on it.
DWORD OpenResolved(UniqueFd& socketFd, FamilyInfo& family) {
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

  static std::atomic<uint32_t> sequence{1};
  const uint32_t seq = sequence.fetch_add(1, std::memory_order_relaxed);
  std::vector<uint8_t> request = FamilyRequest(seq);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return FromErrno(errno);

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
    FamilyReply reply = ParseFamilyReply(buffer.data(), static_cast<std::size_t>(got), seq);
    if (reply.kind == FamilyReply::kFound) {
      family = reply.family;
      return ERROR_SUCCESS;
    }
    if (reply.kind == FamilyReply::kError) return FromErrno(reply.error);
  }
  return ERROR_SERVICE_NOT_ACTIVE;
}

DWORD Join(int fd, const FamilyInfo& family) {
  if (family.scanGroup == 0 || family.mlmeGroup == 0) return ERROR_NOT_SUPPORTED;
  for (uint32_t group : {family.scanGroup, family.mlmeGroup}) {
    if (setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
      return FromErrno(errno);
    }
  }
  return ERROR_SUCCESS;
}

// Whether the socket still belongs to both groups of `family`, ERROR_SUCCESS
// if so; a failure to ask is reported, never taken as membership.
DWORD CheckJoined(int fd, const FamilyInfo& family, bool& joined) {
  joined = true;
  for (uint32_t group : {family.scanGroup, family.mlmeGroup}) {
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

Nl80211Backend& Nl80211Backend::Instance() {
  static Nl80211Backend* backend = new Nl80211Backend;  // never freed, see header
  return *backend;
}

DWORD Nl80211Backend::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    // Asked on every open, so that an open fails once the Wi-Fi stack is
    // gone; the probe is closed before returning.
    UniqueFd probe;
    FamilyInfo family;
    DWORD result = OpenResolved(probe, family);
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
      DWORD result = Listen();
      if (result != ERROR_SUCCESS) return result;
    } catch (...) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  return table.Register(client, sources, ignoreDuplicate, callback, context, previousSources);
}

DWORD Nl80211Backend::Close(uintptr_t client) { return table.Close(client); }

DWORD Nl80211Backend::Listen() {
  std::lock_guard<std::mutex> lock(setup);
  if (listenFd >= 0) {
    bool member = false;
    DWORD result = CheckJoined(listenFd, joined, member);
    if (result != ERROR_SUCCESS) return result;
    if (member) return ERROR_SUCCESS;
    // cfg80211 was unloaded, and with its family the kernel dropped the
    // socket from the groups: join the family that is there now.
    UniqueFd probe;
    FamilyInfo family;
    result = OpenResolved(probe, family);
    if (result != ERROR_SUCCESS) return result;
    familyId.store(family.id, std::memory_order_release);
    result = Join(listenFd, family);
    if (result != ERROR_SUCCESS) return result;
    joined = family;
    return ERROR_SUCCESS;
  }
  UniqueFd shared;
  FamilyInfo family;
  DWORD result = OpenResolved(shared, family);
  if (result != ERROR_SUCCESS) return result;
  const int fd = shared.get();
  result = Join(fd, family);
  if (result != ERROR_SUCCESS) return result;
  // The reply's timeout would wake the reader for nothing: it sleeps until
  // the kernel sends.
  timeval never{0, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &never, sizeof never) != 0) return FromErrno(errno);
  familyId.store(family.id, std::memory_order_release);
  // Never joined, and its socket never closed: like the backend, they live
  // until the process ends. A failure to start leaves nothing behind.
  std::thread([this, fd] { Read(fd); }).detach();
  listenFd = shared.release();
  joined = family;
  return ERROR_SUCCESS;
}

void Nl80211Backend::RefreshTargets(std::vector<Target>& targets, uint64_t& seen) {
  // Withdrawn registrations still in a stale copy are never called: each
  // delivery checks.
  const uint64_t now = table.Version();
  if (seen == now) return;
  targets = table.Snapshot();
  seen = now;
}

void Nl80211Backend::Read(int fd) {
  std::vector<uint8_t> buffer;
  std::vector<Target> targets;
  uint64_t seen = 0;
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
        // ENOBUFS: the socket was full and the kernel dropped messages; what
        // it still holds is read on. Anything else is passing (the socket
        // stays ours): wait a little rather than spin.
        if (errno != EINTR && errno != ENOBUFS) std::this_thread::sleep_for(kPauseAfterError);
        continue;
      }
      if (!FromKernel(from)) continue;
      // A datagram larger than the buffer arrives cut (MSG_TRUNC); the parser
      // skips the message that does not fit.
      std::vector<uint32_t> codes = ParseEvents(buffer.data(), static_cast<std::size_t>(got),
                                                familyId.load(std::memory_order_acquire));
      if (codes.empty()) continue;
      RefreshTargets(targets, seen);
      for (uint32_t code : codes) {
        for (const Target& target : targets) {
          // Each callee owns its record only for the duration of its call.
          WLAN_NOTIFICATION_DATA record{};
          record.NotificationSource = WLAN_NOTIFICATION_SOURCE_ACM;
          record.NotificationCode = code;
          target->Deliver(&record, true);
        }
      }
    } catch (...) {
    }
  }
}

}  // namespace wlannl
