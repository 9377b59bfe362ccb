// The Native Wifi client calls answered by the kernel's Wi-Fi stack through
// nl80211 (generic netlink): scans, connections and disconnections of every
// Wi-Fi interface of the machine, reported as auto-configuration
// notifications. Plain sockets and the kernel's headers only, so that the
// library loads on any Linux.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "wlanapi.h"

namespace wlannl {

class Nl80211Backend {
 public:
  // One per process, never destroyed: its reader thread may still be calling
  // back while the process exits.
  static Nl80211Backend& Instance();

  // Client handles here are this backend's own numbers.
  DWORD Open(DWORD* negotiatedVersion, uintptr_t* client);
  DWORD Register(uintptr_t client, DWORD sources, WLAN_NOTIFICATION_CALLBACK callback,
                 PVOID context, DWORD* previousSources);

 private:
  struct Registration;

  Nl80211Backend() = default;
  DWORD StartReader();
  void Read(int epollFd);
  void Drain(Registration& registration, std::vector<uint8_t>& buffer);

  std::mutex mutex;
  uintptr_t nextClient = 1;
  std::set<uintptr_t> clients;
  // One per client handle; never freed, since the reader thread holds their
  // addresses.
  std::map<uintptr_t, std::unique_ptr<Registration>> registrations;
  int epoll = -1;
};

}  // namespace wlannl
