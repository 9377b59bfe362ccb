// Adds and removes mac80211_hwsim radios at run time, through the driver's
// own generic-netlink family (MAC80211_HWSIM), as the hostap project's test
// tools do. Built by run-in-wifi-vm.sh for the machine.
//
//   hwsim_radio new NAME [--no-interface]   a radio whose wiphy is NAME; it
//                                            gets a station interface unless
//                                            --no-interface
//   hwsim_radio del NAME                     removes it, and its interfaces
//
// The commands and attributes are the driver's (mac80211_hwsim.h, which is
// not part of the kernel's uapi headers, so the numbers are repeated here).
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kCmdNewRadio = 4;      // HWSIM_CMD_NEW_RADIO
constexpr uint8_t kCmdDelRadio = 5;      // HWSIM_CMD_DEL_RADIO
constexpr uint16_t kAttrRadioName = 17;  // HWSIM_ATTR_RADIO_NAME, a string
constexpr uint16_t kAttrNoVif = 18;      // HWSIM_ATTR_NO_VIF, a flag

class Socket {
 public:
  Socket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// One generic-netlink request, built attribute by attribute.
class Request {
 public:
  Request(uint16_t family, uint8_t command) : bytes_(NLMSG_HDRLEN + GENL_HDRLEN) {
    auto* header = reinterpret_cast<nlmsghdr*>(bytes_.data());
    header->nlmsg_type = family;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    header->nlmsg_seq = 1;
    auto* genl = reinterpret_cast<genlmsghdr*>(bytes_.data() + NLMSG_HDRLEN);
    genl->cmd = command;
    genl->version = 1;
  }

  void Add(uint16_t type, const void* value, std::size_t length) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + NLA_ALIGN(NLA_HDRLEN + length));
    auto* attr = reinterpret_cast<nlattr*>(bytes_.data() + at);
    attr->nla_type = type;
    attr->nla_len = static_cast<uint16_t>(NLA_HDRLEN + length);
    if (length != 0) std::memcpy(bytes_.data() + at + NLA_HDRLEN, value, length);
  }
  void AddString(uint16_t type, const std::string& value) {
    Add(type, value.c_str(), value.size() + 1);
  }

  // Sends the request and waits for its acknowledgement: the kernel's
  // status (0 or -errno; the driver answers NEW_RADIO with the radio's
  // index, >= 0), and the reply's payload when there is one.
  int Send(const Socket& socket, std::vector<uint8_t>* reply = nullptr) {
    auto* header = reinterpret_cast<nlmsghdr*>(bytes_.data());
    header->nlmsg_len = static_cast<uint32_t>(bytes_.size());
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(socket.fd(), bytes_.data(), bytes_.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
      return -errno;
    }
    std::vector<uint8_t> buffer(32768);
    for (;;) {
      const ssize_t got = recv(socket.fd(), buffer.data(), buffer.size(), 0);
      if (got < 0) return -errno;
      int left = static_cast<int>(got);
      for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
           message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_type == NLMSG_ERROR) {
          return reinterpret_cast<nlmsgerr*>(NLMSG_DATA(message))->error;
        }
        if (reply != nullptr) {
          const auto* data = static_cast<const uint8_t*>(NLMSG_DATA(message));
          reply->assign(data, data + NLMSG_PAYLOAD(message, 0));
        }
      }
    }
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The id of a generic-netlink family, from the controller; 0 when absent.
uint16_t FamilyId(const Socket& socket, const char* name) {
  Request request(GENL_ID_CTRL, CTRL_CMD_GETFAMILY);
  request.AddString(CTRL_ATTR_FAMILY_NAME, name);
  std::vector<uint8_t> reply;
  if (request.Send(socket, &reply) != 0 || reply.size() < GENL_HDRLEN) return 0;
  std::size_t at = GENL_HDRLEN;
  while (at + NLA_HDRLEN <= reply.size()) {
    nlattr attr;
    std::memcpy(&attr, reply.data() + at, sizeof attr);
    if (attr.nla_len < NLA_HDRLEN || at + attr.nla_len > reply.size()) break;
    if ((attr.nla_type & NLA_TYPE_MASK) == CTRL_ATTR_FAMILY_ID && attr.nla_len >= NLA_HDRLEN + 2) {
      uint16_t id;
      std::memcpy(&id, reply.data() + at + NLA_HDRLEN, sizeof id);
      return id;
    }
    at += NLA_ALIGN(attr.nla_len);
  }
  return 0;
}

int Usage() {
  std::fputs("usage: hwsim_radio new NAME [--no-interface] | del NAME\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string verb = argv[1];
  const std::string name = argv[2];
  bool noInterface = false;
  if (verb == "new" && argc == 4 && std::string(argv[3]) == "--no-interface") {
    noInterface = true;
  } else if (argc != 3 || (verb != "new" && verb != "del")) {
    return Usage();
  }

  Socket socket;
  if (socket.fd() < 0) {
    std::perror("hwsim_radio: socket");
    return 1;
  }
  const uint16_t family = FamilyId(socket, "MAC80211_HWSIM");
  if (family == 0) {
    std::fputs("hwsim_radio: no MAC80211_HWSIM family (is mac80211_hwsim loaded?)\n", stderr);
    return 1;
  }
  Request request(family, verb == "new" ? kCmdNewRadio : kCmdDelRadio);
  request.AddString(kAttrRadioName, name);
  if (noInterface) request.Add(kAttrNoVif, nullptr, 0);
  const int status = request.Send(socket);
  if (status < 0) {
    std::fprintf(stderr, "hwsim_radio: %s %s: %s\n", verb.c_str(), name.c_str(),
                 std::strerror(-status));
    return 1;
  }
  return 0;
}
