#include "nl80211_backend.h"

#include <errno.h>
#include <linux/netlink.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "nl80211_messages.h"

namespace wlannl {

namespace {

constexpr std::size_t kReceiveBufferSize = 64 * 1024;
constexpr std::size_t kLargestReply = 1024 * 1024;
constexpr int kReplyTimeoutSeconds = 2;
constexpr int kRepliesToSkip = 16;
// Datagrams read from one socket per wakeup, so that a busy registration
// cannot hold up the others (epoll reports the rest again).
constexpr int kBatch = 64;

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

}  // namespace

struct Nl80211Backend::Registration {
  UniqueFd socket;
  FamilyInfo family;
  // Guarded by the backend's mutex. Unregistering keeps the socket (the
  // reader may be reading it) and only clears the callback.
  WLAN_NOTIFICATION_CALLBACK callback = nullptr;
  PVOID context = nullptr;
  DWORD sources = WLAN_NOTIFICATION_SOURCE_NONE;
};

Nl80211Backend& Nl80211Backend::Instance() {
  static Nl80211Backend* backend = new Nl80211Backend;  // never freed, see header
  return *backend;
}

DWORD Nl80211Backend::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    UniqueFd probe;
    FamilyInfo family;
    DWORD result = OpenResolved(probe, family);
    if (result != ERROR_SUCCESS) return result;
    std::lock_guard<std::mutex> lock(mutex);
    uintptr_t id = nextClient++;
    clients.insert(id);
    *negotiatedVersion = 2;
    *client = id;
    return ERROR_SUCCESS;
  } catch (...) {
    // Out of memory or of threads' resources; nothing may unwind into C.
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Nl80211Backend::Register(uintptr_t client, DWORD sources, WLAN_NOTIFICATION_CALLBACK callback,
                               PVOID context, DWORD* previousSources) {
  if (sources != WLAN_NOTIFICATION_SOURCE_NONE) {
    if ((sources & WLAN_NOTIFICATION_SOURCE_ACM) == 0) return ERROR_NOT_SUPPORTED;
    if (callback == nullptr) return ERROR_INVALID_PARAMETER;
  }
  auto update = [&](Registration& registration) {
    if (previousSources != nullptr) *previousSources = registration.sources;
    const bool none = sources == WLAN_NOTIFICATION_SOURCE_NONE;
    registration.callback = none ? nullptr : callback;
    registration.context = none ? nullptr : context;
    registration.sources = sources;
    return ERROR_SUCCESS;
  };
  try {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (clients.count(client) == 0) return ERROR_INVALID_HANDLE;
      auto existing = registrations.find(client);
      if (existing != registrations.end()) return update(*existing->second);
      if (sources == WLAN_NOTIFICATION_SOURCE_NONE) {
        if (previousSources != nullptr) *previousSources = WLAN_NOTIFICATION_SOURCE_NONE;
        return ERROR_SUCCESS;
      }
    }

    // The registration's own socket, so that each registration is reported
    // to separately. Set up without the lock: the kernel is asked and waited for.
    auto fresh = std::make_unique<Registration>();
    DWORD result = OpenResolved(fresh->socket, fresh->family);
    if (result != ERROR_SUCCESS) return result;
    if (fresh->family.scanGroup == 0 || fresh->family.mlmeGroup == 0) return ERROR_NOT_SUPPORTED;
    for (uint32_t group : {fresh->family.scanGroup, fresh->family.mlmeGroup}) {
      if (setsockopt(fresh->socket.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group,
                     sizeof group) != 0) {
        return FromErrno(errno);
      }
    }

    std::lock_guard<std::mutex> lock(mutex);
    auto existing = registrations.find(client);
    if (existing != registrations.end()) return update(*existing->second);  // a concurrent call won
    result = StartReader();
    if (result != ERROR_SUCCESS) return result;
    Registration& registration = *fresh;
    registrations.emplace(client, std::move(fresh));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &registration;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, registration.socket.get(), &event) != 0) {
      DWORD error = FromErrno(errno);
      registrations.erase(client);  // the reader never saw it
      return error;
    }
    return update(registration);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

// Called with the mutex held.
DWORD Nl80211Backend::StartReader() {
  if (epoll >= 0) return ERROR_SUCCESS;
  UniqueFd created(epoll_create1(EPOLL_CLOEXEC));
  if (created.get() < 0) return FromErrno(errno);
  const int fd = created.get();
  // Never joined: like the backend, it lives until the process ends.
  std::thread([this, fd] { Read(fd); }).detach();
  epoll = created.release();
  return ERROR_SUCCESS;
}

void Nl80211Backend::Read(int epollFd) {
  std::vector<uint8_t> buffer;
  epoll_event events[16];
  for (;;) {
    int ready = epoll_wait(epollFd, events, 16, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < ready; ++i) {
      // Nothing may end the reader: a datagram that cannot be handled (no
      // memory) is dropped.
      try {
        if (buffer.size() != kReceiveBufferSize) buffer.resize(kReceiveBufferSize);
        Drain(*static_cast<Registration*>(events[i].data.ptr), buffer);
      } catch (...) {
      }
    }
  }
}

void Nl80211Backend::Drain(Registration& registration, std::vector<uint8_t>& buffer) {
  const int fd = registration.socket.get();
  for (int i = 0; i < kBatch; ++i) {
    sockaddr_nl from{};
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
    if (got < 0) {
      // ENOBUFS: the kernel dropped messages for this socket while it was
      // full; what it still holds is read on.
      if (errno == EINTR || errno == ENOBUFS) continue;
      return;  // EAGAIN: nothing more for now
    }
    if (!FromKernel(from)) continue;
    // A datagram larger than the buffer arrives cut (MSG_TRUNC); the parser
    // skips the message that does not fit.
    std::vector<uint32_t> codes =
        ParseEvents(buffer.data(), static_cast<std::size_t>(got), registration.family.id);
    if (codes.empty()) continue;
    WLAN_NOTIFICATION_CALLBACK callback;
    PVOID context;
    {
      std::lock_guard<std::mutex> lock(mutex);
      callback = registration.callback;
      context = registration.context;
    }
    if (callback == nullptr) continue;
    for (uint32_t code : codes) {
      // The callee owns the record only for the duration of the call.
      WLAN_NOTIFICATION_DATA record{};
      record.NotificationSource = WLAN_NOTIFICATION_SOURCE_ACM;
      record.NotificationCode = code;
      callback(&record, context);
    }
  }
}

}  // namespace wlannl
