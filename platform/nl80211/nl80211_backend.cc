#include "nl80211_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include "adapter_description.h"
#include "event_filter.h"
#include "event_maker.h"
#include "group_membership.h"
#include "machine_wiphys.h"
#include "nl80211_messages.h"
#include "rfkill_events.h"
#include "rfkill_sysfs.h"

namespace wlannl {

namespace {

constexpr std::size_t kReceiveBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLargestReply = std::size_t{1024} * 1024;
constexpr int kReplyTimeoutSeconds = 2;
constexpr int kRepliesToSkip = 16;
constexpr std::chrono::milliseconds kPauseAfterError{100};
// Room for any version of struct rfkill_event: the kernel gives each read
// one event, of the size it knows (RFKILL_EVENT_SIZE_V1 unless asked for
// more), and newer fields only follow the first version's.
constexpr std::size_t kRfkillReadSize = 64;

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

// What a failed call left in errno; never 0, so that it reads as failed.
int Errno() { return errno != 0 ? errno : EIO; }

double Now() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool FromKernel(const sockaddr_nl& from) {
  return from.nl_family == AF_NETLINK && from.nl_pid == 0;
}

// A generic-netlink socket bound to a port of its own, whose replies time out.
int OpenBound(UniqueFd& socketFd) {
  socketFd.reset(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
  if (socketFd.get() < 0) return Errno();
  const int fd = socketFd.get();
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Errno();
  timeval timeout{kReplyTimeoutSeconds, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
    return Errno();
  }
  return 0;
}

// One request to the kernel, sent whole.
int SendToKernel(int fd, const std::vector<uint8_t>& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  return sent < 0 ? Errno() : 0;
}

// A request's sequence number, told apart from every other request's.
uint32_t NextSequence() {
  static std::atomic<uint32_t> sequence{1};
  return sequence.fetch_add(1, std::memory_order_relaxed);
}

// One reply, whole: a family's reply lists all its operations and a dump's
// part may be larger than the buffer, so the buffer grows to it (up to
// kLargestReply). The length received, or -errno; EINTR is tried again.
ssize_t ReceiveWhole(int fd, std::vector<uint8_t>& buffer, sockaddr_nl& from) {
  for (;;) {
    const ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0) {
      if (errno == EINTR) continue;
      return -Errno();
    }
    buffer.resize(std::min(std::max(static_cast<std::size_t>(size), buffer.size()), kLargestReply));
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got >= 0) return got;
    if (errno != EINTR) return -Errno();
  }
}

// What the kernel says of the family `name`, asked on `fd` (made by
// OpenBound, and joined to no group).
int Resolve(int fd, const char* name, FamilyInfo& family) {
  const uint32_t seq = NextSequence();
  std::vector<uint8_t> request = FamilyRequest(seq, name);
  int result = SendToKernel(fd, request);
  if (result != 0) return result;

  std::vector<uint8_t> buffer(kReceiveBufferSize);
  for (int skipped = 0; skipped < kRepliesToSkip;) {
    sockaddr_nl from{};
    const ssize_t got = ReceiveWhole(fd, buffer, from);
    if (got < 0) return static_cast<int>(-got);
    ++skipped;
    if (!FromKernel(from)) continue;
    FamilyReply reply = ParseFamilyReply(buffer.data(), static_cast<std::size_t>(got), seq, name);
    if (reply.kind == FamilyReply::kFound) {
      family = reply.family;
      return 0;
    }
    if (reply.kind == FamilyReply::kError) return reply.error;
  }
  // No answer among what arrived: as good as none.
  return ENOENT;
}

// What the kernel says of nl80211, asked on a socket that is closed again.
int ResolveNl80211(FamilyInfo& family) {
  UniqueFd probe;
  int result = OpenBound(probe);
  if (result != 0) return result;
  return Resolve(probe.get(), kNl80211Family, family);
}

// An rtnetlink socket in the links' group, filtered (event_filter.h), or
// -1 where there can be none.
int OpenLinkSocket() {
  UniqueFd link(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (link.get() < 0) return -1;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK;
  if (bind(link.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return -1;
  // Unfiltered, the reader drops what it cannot use itself.
  AttachLinkFilter(link.get());
  return link.release();
}

int JoinGroup(int fd, uint32_t group) {
  if (group == 0) return ENOTSUP;
  if (setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    return Errno();
  }
  return 0;
}

// Sends the dump request and collects its answer's messages.
int Dump(int fd, uint16_t family, uint8_t command, uint32_t ifindex, std::vector<Message>& out) {
  const uint32_t seq = NextSequence();
  std::vector<uint8_t> request = DumpRequest(family, command, seq, ifindex);
  int result = SendToKernel(fd, request);
  if (result != 0) return result;
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  for (;;) {
    sockaddr_nl from{};
    const ssize_t got = ReceiveWhole(fd, buffer, from);
    if (got < 0) return static_cast<int>(-got);
    if (!FromKernel(from)) continue;
    DumpPart part = ParseDumpPart(buffer.data(), static_cast<std::size_t>(got), family, seq);
    for (Message& message : part.messages) out.push_back(std::move(message));
    if (part.done) return part.error == 0 ? 0 : part.error;
  }
}

std::string NameOfIndex(uint32_t ifindex) {
  char name[IF_NAMESIZE] = {};
  if (if_indextoname(ifindex, name) == nullptr) return {};
  return name;
}

// Joining a group twice changes nothing: the socket gets each event once.
int Join(int fd, const FamilyInfo& family) {
  for (uint32_t group : {family.scanGroup, family.mlmeGroup, family.configGroup}) {
    int result = JoinGroup(fd, group);
    if (result != 0) return result;
  }
  return 0;
}

// Whether the socket still belongs to both groups of `family`, 0
// if so; a failure to ask is reported, never taken as membership.
int CheckJoined(int fd, const FamilyInfo& family, bool& joined) {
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
        return membership.error;
    }
  }
  return 0;
}

}  // namespace

std::optional<std::vector<InterfaceState>> DumpInterfaces(uint16_t family) {
  if (family == 0) return std::vector<InterfaceState>{};
  UniqueFd probe;
  if (OpenBound(probe) != 0) return std::nullopt;
  std::vector<Message> replies;
  if (Dump(probe.get(), family, NL80211_CMD_GET_INTERFACE, 0, replies) != 0) {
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
      if (Dump(probe.get(), family, NL80211_CMD_GET_SCAN, state.ifindex, bsses) == 0) {
        for (const Message& bss : bsses) {
          if (bss.info.associated && bss.info.bssid) state.bssid = bss.info.bssid;
        }
      }
    }
    interfaces.push_back(std::move(state));
  }
  return interfaces;
}

std::optional<bool> HasWiphy(uint16_t family) {
  if (family == 0) return false;
  UniqueFd probe;
  if (OpenBound(probe) != 0) return std::nullopt;
  std::vector<Message> replies;
  if (Dump(probe.get(), family, NL80211_CMD_GET_WIPHY, 0, replies) != 0) return std::nullopt;
  return std::any_of(replies.begin(), replies.end(),
                     [](const Message& reply) { return reply.command == NL80211_CMD_NEW_WIPHY; });
}

int CurrentInterfaces(std::vector<InterfaceState>& interfaces) {
  FamilyInfo family;
  int result = ResolveNl80211(family);
  if (result != 0) return result;
  std::optional<std::vector<InterfaceState>> now = DumpInterfaces(family.id);
  if (!now) return ENOENT;
  Nl80211Backend::Instance().CheckNamespace(family.id, *now);
  interfaces = std::move(*now);
  return 0;
}

int Nl80211Present() {
  FamilyInfo family;
  return ResolveNl80211(family);
}

Nl80211Backend& Nl80211Backend::Instance() {
  static Nl80211Backend* backend = new Nl80211Backend;  // never freed, see header
  return *backend;
}

void Nl80211Backend::Add(Listener* listener) {
  std::lock_guard<std::mutex> lock(listenersMutex);
  listeners.push_back(listener);
}

void Nl80211Backend::Remove(Listener* listener) {
  std::unique_lock<std::mutex> lock(listenersMutex);
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
  // The reader checks the list before each call, so once it is out of this
  // listener's call it never enters it again.
  calledOut.wait(lock, [&] { return calling != listener; });
}

void Nl80211Backend::Publish() {
  std::vector<std::shared_ptr<const wifi::Adapter>> now;
  for (const auto& [ifindex, state] : maker->Interfaces()) {
    if (IsStation(state) && state.adapter != nullptr) now.push_back(state.adapter);
  }
  std::lock_guard<std::mutex> lock(knownMutex);
  if (now != known) known = std::move(now);
}

void Nl80211Backend::CheckNamespace(uint16_t family,
                                    const std::vector<InterfaceState>& interfaces) {
  if (namespaceChecked.exchange(true, std::memory_order_relaxed)) return;
  // An interface names its wiphy, so only without one is the wiphy list
  // (the larger answer) asked for.
  if (interfaces.empty() && HasWiphy(family) == false && MachineHasWiphys("/sys")) {
    namespaceNotice.store(true, std::memory_order_relaxed);
  }
}

bool Nl80211Backend::TakeNamespaceNotice() {
  return namespaceNotice.load(std::memory_order_relaxed) &&
         namespaceNotice.exchange(false, std::memory_order_relaxed);
}

std::vector<std::shared_ptr<const wifi::Adapter>> Nl80211Backend::Known() {
  std::lock_guard<std::mutex> lock(knownMutex);
  return known;
}

void Nl80211Backend::Deliver(const std::vector<wifi::Event>& events) {
  // What the events name is known before they are handed on.
  Publish();
  if (events.empty()) return;
  std::unique_lock<std::mutex> lock(listenersMutex);
  // Listeners come and go rarely; a copy lets each be called without the
  // lock, and one added meanwhile waits for the next events.
  std::vector<Listener*> targets = listeners;
  for (Listener* listener : targets) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
    calling = listener;
    lock.unlock();
    listener->OnEvents(events);
    lock.lock();
    calling = nullptr;
    calledOut.notify_all();
  }
}

int Nl80211Backend::RadioUnavailable() { return rfkillError.load(); }

int Nl80211Backend::Listen(const std::vector<uint8_t>& asked) {
  // Beside what the listener is told of, what the events are made of.
  std::vector<uint8_t> commands;
  const std::vector<uint8_t> watched = WatchedCommands();
  std::set_union(asked.begin(), asked.end(), watched.begin(), watched.end(),
                 std::back_inserter(commands));
  std::lock_guard<std::mutex> lock(setup);
  if (listenFd >= 0) {
    int result = PassLocked(commands);
    if (result != 0) return result;
    if (joined.id != 0) {
      bool member = false;
      result = CheckJoined(listenFd, joined, member);
      if (result != 0) return result;
      if (member) return 0;
    }
    // cfg80211 was unloaded, and with its family the kernel dropped the
    // socket from the groups; the reader may not have heard of the family
    // that is there now: join it before the registration counts.
    uint16_t ignored = 0;
    return SyncLocked(ignored);
  }
  UniqueFd shared;
  int result = OpenBound(shared);
  if (result != 0) return result;
  const int fd = shared.get();
  // The controller's notices come first: whatever happens to nl80211 once
  // the socket is in their group reaches the reader.
  FamilyInfo controller;
  result = Resolve(fd, kControllerFamily, controller);
  if (result != 0) return result;
  // From here on the kernel holds back what the registrations cannot use.
  // Without a filter everything passes, and the reader drops it itself.
  filtered = AttachEventFilter(fd, commands) == 0;
  if (filtered) passed = commands;
  result = JoinGroup(fd, controller.notifyGroup);
  if (result != 0) return result;
  FamilyInfo family;
  result = ResolveNl80211(family);
  if (result != 0) return result;
  result = Join(fd, family);
  if (result != 0) return result;
  // The reply's timeout would wake the reader for nothing: it sleeps until
  // the kernel sends.
  timeval never{0, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &never, sizeof never) != 0) return Errno();
  // Never joined, and its socket never closed: like the backend, they live
  // until the process ends. A failure to start leaves nothing behind.
  const uint16_t id = family.id;
  // The links' news (rtnetlink), which say when a connection is
  // authorized; without them (a sandbox that refuses the socket) a
  // connection is reported once associated, as before.
  const int linkFd = OpenLinkSocket();
  // The radios' switches; opened before the maker, so that its first
  // events, the devices' state, are read before any nl80211 message.
  UniqueFd rfkill(open("/dev/rfkill", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int rfkillOpenError = rfkill.get() < 0 ? Errno() : 0;
  // The reader's maker, with what is there before the first event, known
  // before any listener is added; an interface that a failed dump missed is
  // learnt from its events.
  maker = std::make_unique<EventMaker>(
      NameOfIndex, DescribeAdapter,
      linkFd >= 0 ? EventMaker::LinkUp(LinkIsUp) : EventMaker::LinkUp());
  if (rfkill.get() >= 0) maker->FollowRadio(RfkillDevices(RfkillWiphy, RfkillSwitches));
  if (auto now = DumpInterfaces(id)) {
    CheckNamespace(id, *now);
    maker->Reset(std::move(*now), false, Now());
  }
  Publish();
  const int rfkillFd = rfkill.get();
  std::thread([this, fd, linkFd, rfkillFd, id] { Read(fd, linkFd, rfkillFd, id); }).detach();
  // Like the sockets, never closed.
  rfkill.release();
  listenFd = shared.release();
  joined = family;
  rfkillError.store(rfkillOpenError);
  return 0;
}

int Nl80211Backend::PassLocked(const std::vector<uint8_t>& commands) {
  if (!filtered) return 0;
  std::vector<uint8_t> wanted;
  std::set_union(passed.begin(), passed.end(), commands.begin(), commands.end(),
                 std::back_inserter(wanted));
  if (wanted == passed) return 0;
  if (AttachEventFilter(listenFd, wanted) == 0) {
    passed = std::move(wanted);
    return 0;
  }
  // The narrower filter would hold back what this registration is owed:
  // rather everything than that.
  const int error = DetachEventFilter(listenFd);
  if (error != 0) return error;
  filtered = false;
  passed.clear();
  return 0;
}

int Nl80211Backend::SyncLocked(uint16_t& id) {
  id = 0;
  FamilyInfo family;
  int result = ResolveNl80211(family);
  if (result != 0) {
    joined = FamilyInfo{};
    return result;
  }
  result = Join(listenFd, family);
  if (result != 0) return result;
  joined = family;
  id = family.id;
  return 0;
}

uint16_t Nl80211Backend::Resync() {
  std::lock_guard<std::mutex> lock(setup);
  uint16_t id = 0;
  SyncLocked(id);
  return id;
}

void Nl80211Backend::ReadLinks(int linkFd, std::vector<uint8_t>& buffer, EventMaker& maker) {
  sockaddr_nl from{};
  socklen_t fromSize = sizeof from;
  const ssize_t got = recvfrom(linkFd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromSize);
  if (got < 0) {
    // Overran: whatever link went up meanwhile is asked of the system.
    if (errno == ENOBUFS) Deliver(maker.LinksLost(Now()));
    return;
  }
  if (!FromKernel(from)) return;
  const double time = Now();
  for (const LinkMessage& link : ParseLinkMessages(buffer.data(), static_cast<std::size_t>(got))) {
    Deliver(maker.MapLink(link, time));
  }
}

bool Nl80211Backend::ReadRadio(int rfkillFd, EventMaker& maker) {
  uint8_t event[kRfkillReadSize];
  for (;;) {
    const ssize_t got = read(rfkillFd, event, sizeof event);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EAGAIN;
    // End of file: the device is gone.
    if (got == 0) return false;
    if (const std::optional<RfkillEvent> parsed =
            ParseRfkillEvent(event, static_cast<std::size_t>(got))) {
      Deliver(maker.MapRfkill(*parsed, Now()));
    }
  }
}

void Nl80211Backend::Read(int fd, int linkFd, int rfkillFd, uint16_t family) {
  // Named, so that its wake-ups can be told from the process's other threads.
  pthread_setname_np(pthread_self(), "wlan-nl80211");
  std::vector<uint8_t> buffer;
  // The reader's alone from here on.
  EventMaker& maker = *this->maker;
  // Once the family may have changed: join what is there, and tell of the
  // interfaces that came or went unheard.
  auto resync = [&] {
    family = Resync();
    if (auto now = DumpInterfaces(family)) Deliver(maker.Reset(std::move(*now), true, Now()));
  };
  for (;;) {
    // Nothing may end the reader: a datagram that cannot be handled (no
    // memory) is dropped.
    try {
      if (buffer.size() != kReceiveBufferSize) buffer.resize(kReceiveBufferSize);
      pollfd sockets[3] = {};
      nfds_t count = 0;
      if (linkFd >= 0) sockets[count++] = {linkFd, POLLIN, 0};
      pollfd* radio = nullptr;
      if (rfkillFd >= 0) {
        radio = &sockets[count++];
        *radio = {rfkillFd, POLLIN, 0};
      }
      pollfd& events = sockets[count++];
      events = {fd, POLLIN, 0};
      // Asleep until a datagram comes, or a held disconnection is due.
      int timeout = -1;
      if (const std::optional<double> due = maker.NextDeadline()) {
        timeout = static_cast<int>(std::clamp(*due - Now() + 1, 0.0, 1000.0));
      }
      const int ready = poll(sockets, count, timeout);
      Deliver(maker.Expire(Now()));
      if (ready <= 0) {
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(kPauseAfterError);
        continue;
      }
      // The links first: a link's news is older than the nl80211 message
      // read with it (a rename before the scan it names).
      if (linkFd >= 0 && sockets[0].revents != 0) ReadLinks(linkFd, buffer, maker);
      // A switch's news before the disconnections it causes.
      if (radio != nullptr && radio->revents != 0 && !ReadRadio(rfkillFd, maker)) {
        // It cannot be read any more: no spinning on it.
        close(rfkillFd);
        rfkillFd = -1;
      }
      if (events.revents == 0) continue;
      sockaddr_nl from{};
      iovec part{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
      if (got < 0 && errno == EAGAIN) continue;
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
      const double time = Now();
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
        Deliver(maker.Map(parsed, time));
      }
    } catch (...) {
    }
  }
}

}  // namespace wlannl
