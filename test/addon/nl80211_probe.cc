// Drives the nl80211 message parser with bytes from JavaScript (and the
// membership check with sockets made here), and hands
// the kernel's uapi constants to the tests so that their fixtures follow
// the headers. Each fixture is copied to end right at an inaccessible page:
// a read past its end faults instead of going unnoticed. In the Wi-Fi VM it
// also shrinks the backend's socket, so that a few events overrun it, and
// sends it an event as another process could.
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <napi.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "event_filter.h"
#include "group_membership.h"
#include "nl80211_messages.h"

namespace {

class GuardedCopy {
 public:
  GuardedCopy(Napi::Env env, const Napi::Buffer<uint8_t>& bytes) : length(bytes.Length()) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t dataPages = (length + page - 1) / page;
    size = (dataPages + 1) * page;
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw Napi::Error::New(env, "mmap failed");
    base = static_cast<uint8_t*>(mapped);
    uint8_t* guard = base + dataPages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
      munmap(base, size);
      throw Napi::Error::New(env, "mprotect failed");
    }
    data = guard - length;
    if (length != 0) std::memcpy(data, bytes.Data(), length);
  }
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  ~GuardedCopy() { munmap(base, size); }

  uint8_t* data = nullptr;
  std::size_t length;

 private:
  uint8_t* base = nullptr;
  std::size_t size = 0;
};

Napi::Value ParseEvents(const Napi::CallbackInfo& info) {
  GuardedCopy bytes(info.Env(), info[0].As<Napi::Buffer<uint8_t>>());
  auto family = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  std::vector<uint32_t> codes = wlannl::ParseEvents(bytes.data, bytes.length, family);
  Napi::Array out = Napi::Array::New(info.Env(), codes.size());
  for (uint32_t i = 0; i < codes.size(); ++i) out.Set(i, Napi::Number::New(info.Env(), codes[i]));
  return out;
}

// parseMessages(bytes, family): [{ kind: 'event', command } | { kind: 'family changed' }].
Napi::Value ParseMessages(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  GuardedCopy bytes(env, info[0].As<Napi::Buffer<uint8_t>>());
  auto family = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  std::vector<wlannl::Message> messages = wlannl::ParseMessages(bytes.data, bytes.length, family);
  Napi::Array out = Napi::Array::New(env, messages.size());
  for (uint32_t i = 0; i < messages.size(); ++i) {
    Napi::Object entry = Napi::Object::New(env);
    if (messages[i].kind == wlannl::Message::kFamilyChanged) {
      entry.Set("kind", "family changed");
    } else {
      entry.Set("kind", "event");
      entry.Set("command", Napi::Number::New(env, messages[i].command));
    }
    out.Set(i, entry);
  }
  return out;
}

// The family name a call names, nl80211 where it names none.
std::string FamilyName(const Napi::CallbackInfo& info, std::size_t index) {
  if (info.Length() <= index || info[index].IsUndefined()) return wlannl::kNl80211Family;
  return info[index].As<Napi::String>().Utf8Value();
}

Napi::Value ParseFamilyReply(const Napi::CallbackInfo& info) {
  GuardedCopy bytes(info.Env(), info[0].As<Napi::Buffer<uint8_t>>());
  uint32_t seq = info[1].As<Napi::Number>().Uint32Value();
  const std::string name = FamilyName(info, 2);
  wlannl::FamilyReply reply = wlannl::ParseFamilyReply(bytes.data, bytes.length, seq, name.c_str());
  Napi::Env env = info.Env();
  Napi::Object out = Napi::Object::New(env);
  switch (reply.kind) {
    case wlannl::FamilyReply::kNone:
      out.Set("kind", "none");
      break;
    case wlannl::FamilyReply::kError:
      out.Set("kind", "error");
      out.Set("error", Napi::Number::New(env, reply.error));
      break;
    case wlannl::FamilyReply::kFound:
      out.Set("kind", "found");
      out.Set("id", Napi::Number::New(env, reply.family.id));
      out.Set("scanGroup", Napi::Number::New(env, reply.family.scanGroup));
      out.Set("mlmeGroup", Napi::Number::New(env, reply.family.mlmeGroup));
      out.Set("notifyGroup", Napi::Number::New(env, reply.family.notifyGroup));
      break;
  }
  return out;
}

Napi::Value FamilyRequest(const Napi::CallbackInfo& info) {
  const std::string name = FamilyName(info, 1);
  std::vector<uint8_t> bytes =
      wlannl::FamilyRequest(info[0].As<Napi::Number>().Uint32Value(), name.c_str());
  return Napi::Buffer<uint8_t>::Copy(info.Env(), bytes.data(), bytes.size());
}

// receiveBuffer(fd[, bytes]): sets the socket's SO_RCVBUF where `bytes` is
// given (the kernel doubles it and keeps a floor); returns what the kernel
// then holds.
Napi::Value ReceiveBuffer(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const int fd = info[0].As<Napi::Number>().Int32Value();
  if (info.Length() > 1) {
    const int bytes = info[1].As<Napi::Number>().Int32Value();
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
      throw Napi::Error::New(env, "setsockopt(SO_RCVBUF) failed");
    }
  }
  int size = 0;
  socklen_t length = sizeof size;
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) {
    throw Napi::Error::New(env, "getsockopt(SO_RCVBUF) failed");
  }
  return Napi::Number::New(env, size);
}

class Socket {
 public:
  explicit Socket(Napi::Env env)
      : fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {
    if (fd < 0) throw Napi::Error::New(env, "no generic-netlink socket");
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(fd); }
  const int fd;
};

// familyId(): the kernel's number for nl80211, asked as the backend asks.
Napi::Value FamilyId(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Socket channel(env);
  timeval timeout{2, 0};
  setsockopt(channel.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  constexpr uint32_t kSeq = 1;
  std::vector<uint8_t> request = wlannl::FamilyRequest(kSeq);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(channel.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    throw Napi::Error::New(env, "cannot ask for the nl80211 family");
  }
  std::vector<uint8_t> reply(64 * 1024);
  ssize_t got = recv(channel.fd, reply.data(), reply.size(), 0);
  if (got < 0) throw Napi::Error::New(env, "no reply about the nl80211 family");
  wlannl::FamilyReply parsed =
      wlannl::ParseFamilyReply(reply.data(), static_cast<std::size_t>(got), kSeq);
  if (parsed.kind != wlannl::FamilyReply::kFound) throw Napi::Error::New(env, "no nl80211 family");
  return Napi::Number::New(env, parsed.family.id);
}

// sendFromPeer(portId, familyId, cmd): a well-formed nl80211 event with that
// command, sent to the socket bound to `portId` from a socket of our own
// rather than from the kernel.
Napi::Value SendFromPeer(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const uint32_t portId = info[0].As<Napi::Number>().Uint32Value();
  const auto familyId = static_cast<uint16_t>(info[1].As<Napi::Number>().Uint32Value());
  const auto cmd = static_cast<uint8_t>(info[2].As<Napi::Number>().Uint32Value());
  struct {
    nlmsghdr header;
    genlmsghdr genl;
    nlattr ifindexHeader;
    uint32_t ifindex;
  } event{};
  event.header.nlmsg_len = sizeof event;
  event.header.nlmsg_type = familyId;
  event.genl.cmd = cmd;
  event.genl.version = 1;
  event.ifindexHeader.nla_len = NLA_HDRLEN + sizeof event.ifindex;
  event.ifindexHeader.nla_type = NL80211_ATTR_IFINDEX;
  event.ifindex = 1;
  Socket peer(env);
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  to.nl_pid = portId;
  if (sendto(peer.fd, &event, sizeof event, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
      static_cast<ssize_t>(sizeof event)) {
    throw Napi::Error::New(env, "cannot send to that port");
  }
  return env.Undefined();
}

// openSocket(kind): a descriptor for the membership check to ask about:
// 'genl' (a generic-netlink socket), 'udp4' or 'udp6'. The caller closes it
// with closeFd.
Napi::Value OpenSocket(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const std::string kind = info[0].As<Napi::String>().Utf8Value();
  int fd = -1;
  if (kind == "genl") {
    fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
  } else if (kind == "udp4") {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  } else if (kind == "udp6") {
    fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  } else {
    throw Napi::Error::New(env, "unknown socket kind");
  }
  if (fd < 0) throw Napi::Error::New(env, "socket() failed");
  return Napi::Number::New(env, fd);
}

Napi::Value CloseFd(const Napi::CallbackInfo& info) {
  close(info[0].As<Napi::Number>().Int32Value());
  return info.Env().Undefined();
}

// join(fd, group): NETLINK_ADD_MEMBERSHIP.
Napi::Value Join(const Napi::CallbackInfo& info) {
  const int fd = info[0].As<Napi::Number>().Int32Value();
  const uint32_t group = info[1].As<Napi::Number>().Uint32Value();
  if (setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    throw Napi::Error::New(info.Env(), "NETLINK_ADD_MEMBERSHIP failed");
  }
  return info.Env().Undefined();
}

// membership(fd, group): what the backend's check makes of the socket.
Napi::Value CheckMembership(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const wlannl::Membership result = wlannl::CheckMembership(
      info[0].As<Napi::Number>().Int32Value(), info[1].As<Napi::Number>().Uint32Value());
  Napi::Object out = Napi::Object::New(env);
  switch (result.state) {
    case wlannl::Membership::kMember:
      out.Set("state", "member");
      break;
    case wlannl::Membership::kNotMember:
      out.Set("state", "not member");
      break;
    case wlannl::Membership::kUnlisted:
      out.Set("state", "unlisted");
      break;
    case wlannl::Membership::kFailed:
      out.Set("state", "failed");
      out.Set("error", Napi::Number::New(env, result.error));
      break;
  }
  return out;
}

// filterPasses(commands, datagrams): for each datagram, whether the
// backend's socket filter for `commands` lets it through. The filter runs
// on one end of a datagram socket pair, as it would on the netlink socket:
// the kernel drops what it refuses before it is queued.
Napi::Value FilterPasses(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Array commandList = info[0].As<Napi::Array>();
  std::vector<uint8_t> commands;
  for (uint32_t i = 0; i < commandList.Length(); ++i) {
    commands.push_back(static_cast<uint8_t>(commandList.Get(i).As<Napi::Number>().Uint32Value()));
  }
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw Napi::Error::New(env, "socketpair failed");
  }
  struct Pair {
    int fds[2];
    ~Pair() {
      close(fds[0]);
      close(fds[1]);
    }
  } owned{{pair[0], pair[1]}};
  if (wlannl::AttachEventFilter(pair[1], commands) != 0) {
    throw Napi::Error::New(env, "cannot attach the filter");
  }
  Napi::Array datagrams = info[1].As<Napi::Array>();
  Napi::Array out = Napi::Array::New(env, datagrams.Length());
  std::vector<uint8_t> received(64 * 1024);
  for (uint32_t i = 0; i < datagrams.Length(); ++i) {
    auto bytes = datagrams.Get(i).As<Napi::Buffer<uint8_t>>();
    if (send(pair[0], bytes.Data(), bytes.Length(), 0) != static_cast<ssize_t>(bytes.Length())) {
      throw Napi::Error::New(env, "send failed");
    }
    // Queued (or dropped) before send returns.
    ssize_t got = recv(pair[1], received.data(), received.size(), MSG_DONTWAIT);
    if (got >= 0 && static_cast<std::size_t>(got) != bytes.Length()) {
      throw Napi::Error::New(env, "the filter cut a datagram short");
    }
    out.Set(i, Napi::Boolean::New(env, got >= 0));
  }
  return out;
}

// commandsFor(sources): the nl80211 commands a registration can use.
Napi::Value CommandsFor(const Napi::CallbackInfo& info) {
  std::vector<uint8_t> commands = wlannl::CommandsFor(info[0].As<Napi::Number>().Uint32Value());
  Napi::Array out = Napi::Array::New(info.Env(), commands.size());
  for (uint32_t i = 0; i < commands.size(); ++i) {
    out.Set(i, Napi::Number::New(info.Env(), commands[i]));
  }
  return out;
}

Napi::Object Constants(Napi::Env env) {
  Napi::Object c = Napi::Object::New(env);
  auto set = [&](const char* name, double value) { c.Set(name, Napi::Number::New(env, value)); };
  set("NLMSG_HDRLEN", NLMSG_HDRLEN);
  set("GENL_HDRLEN", GENL_HDRLEN);
  set("NLA_HDRLEN", NLA_HDRLEN);
  set("NLA_F_NESTED", NLA_F_NESTED);
  set("NLM_F_REQUEST", NLM_F_REQUEST);
  set("NLMSG_NOOP", NLMSG_NOOP);
  set("NLMSG_ERROR", NLMSG_ERROR);
  set("NLMSG_DONE", NLMSG_DONE);
  set("GENL_ID_CTRL", GENL_ID_CTRL);
  set("CTRL_CMD_NEWFAMILY", CTRL_CMD_NEWFAMILY);
  set("CTRL_CMD_GETFAMILY", CTRL_CMD_GETFAMILY);
  set("CTRL_CMD_DELFAMILY", CTRL_CMD_DELFAMILY);
  set("CTRL_CMD_NEWMCAST_GRP", CTRL_CMD_NEWMCAST_GRP);
  set("CTRL_CMD_DELMCAST_GRP", CTRL_CMD_DELMCAST_GRP);
  set("CTRL_ATTR_FAMILY_ID", CTRL_ATTR_FAMILY_ID);
  set("CTRL_ATTR_FAMILY_NAME", CTRL_ATTR_FAMILY_NAME);
  set("CTRL_ATTR_VERSION", CTRL_ATTR_VERSION);
  set("CTRL_ATTR_MCAST_GROUPS", CTRL_ATTR_MCAST_GROUPS);
  set("CTRL_ATTR_MCAST_GRP_NAME", CTRL_ATTR_MCAST_GRP_NAME);
  set("CTRL_ATTR_MCAST_GRP_ID", CTRL_ATTR_MCAST_GRP_ID);
  set("NL80211_CMD_TRIGGER_SCAN", NL80211_CMD_TRIGGER_SCAN);
  set("NL80211_CMD_NEW_SCAN_RESULTS", NL80211_CMD_NEW_SCAN_RESULTS);
  set("NL80211_CMD_SCAN_ABORTED", NL80211_CMD_SCAN_ABORTED);
  set("NL80211_CMD_AUTHENTICATE", NL80211_CMD_AUTHENTICATE);
  set("NL80211_CMD_ASSOCIATE", NL80211_CMD_ASSOCIATE);
  set("NL80211_CMD_DEAUTHENTICATE", NL80211_CMD_DEAUTHENTICATE);
  set("NL80211_CMD_CONNECT", NL80211_CMD_CONNECT);
  set("NL80211_CMD_ROAM", NL80211_CMD_ROAM);
  set("NL80211_CMD_DISCONNECT", NL80211_CMD_DISCONNECT);
  set("NL80211_CMD_NEW_STATION", NL80211_CMD_NEW_STATION);
  set("NL80211_CMD_DEL_STATION", NL80211_CMD_DEL_STATION);
  set("NL80211_CMD_FRAME_TX_STATUS", NL80211_CMD_FRAME_TX_STATUS);
  set("NL80211_CMD_NEW_INTERFACE", NL80211_CMD_NEW_INTERFACE);
  set("NL80211_CMD_DEL_INTERFACE", NL80211_CMD_DEL_INTERFACE);
  set("NL80211_CMD_PORT_AUTHORIZED", NL80211_CMD_PORT_AUTHORIZED);
  set("NL80211_ATTR_IFINDEX", NL80211_ATTR_IFINDEX);
  c.Set("NL80211_GENL_NAME", NL80211_GENL_NAME);
  c.Set("NL80211_MULTICAST_GROUP_SCAN", NL80211_MULTICAST_GROUP_SCAN);
  c.Set("NL80211_MULTICAST_GROUP_MLME", NL80211_MULTICAST_GROUP_MLME);
  c.Set("NL80211_MULTICAST_GROUP_CONFIG", NL80211_MULTICAST_GROUP_CONFIG);
  return c;
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("parseEvents", Napi::Function::New(env, ParseEvents, "parseEvents"));
  exports.Set("parseMessages", Napi::Function::New(env, ParseMessages, "parseMessages"));
  exports.Set("parseFamilyReply", Napi::Function::New(env, ParseFamilyReply, "parseFamilyReply"));
  exports.Set("familyRequest", Napi::Function::New(env, FamilyRequest, "familyRequest"));
  exports.Set("receiveBuffer", Napi::Function::New(env, ReceiveBuffer, "receiveBuffer"));
  exports.Set("familyId", Napi::Function::New(env, FamilyId, "familyId"));
  exports.Set("sendFromPeer", Napi::Function::New(env, SendFromPeer, "sendFromPeer"));
  exports.Set("openSocket", Napi::Function::New(env, OpenSocket, "openSocket"));
  exports.Set("closeFd", Napi::Function::New(env, CloseFd, "closeFd"));
  exports.Set("join", Napi::Function::New(env, Join, "join"));
  exports.Set("membership", Napi::Function::New(env, CheckMembership, "membership"));
  exports.Set("filterPasses", Napi::Function::New(env, FilterPasses, "filterPasses"));
  exports.Set("commandsFor", Napi::Function::New(env, CommandsFor, "commandsFor"));
  exports.Set("constants", Constants(env));
  return exports;
}

}  // namespace

NODE_API_MODULE(nl80211_probe, Init)
