// The Native Wifi client calls answered by the kernel's Wi-Fi stack through
// nl80211 (generic netlink): scans, connections, roams, disconnections and
// station interfaces of every Wi-Fi interface of the machine, reported as
// auto-configuration and media-specific notifications with Windows'
// payloads (notification_map.h). Plain sockets and the kernel's headers
// only, so that the library loads on any Linux.
//
// Registrations may be many (the first module never closes its own), so
// what they cost the kernel stays fixed: one socket joined to nl80211's
// scan, mlme and config groups and the controller's notify group, filtered
// in the kernel (event_filter.h), and one reader thread serve them all; the
// reader hands every record to each registration in turn, and follows
// nl80211 when the stack is reloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nl80211_messages.h"
#include "notification_map.h"
#include "registration_table.h"
#include "wlanapi.h"

namespace wlannl {

// The interfaces as the kernel lists them now (and, for a connected station,
// the BSSID it is associated with); none when nl80211 (`family` 0) is gone,
// nothing when the kernel could not be asked.
std::optional<std::vector<InterfaceState>> DumpInterfaces(uint16_t family);

// The interfaces of the nl80211 family there is now: ERROR_SUCCESS, or why
// the kernel could not say.
DWORD CurrentInterfaces(std::vector<InterfaceState>& interfaces);

class Nl80211Backend {
 public:
  // One per process, never destroyed: its reader thread may still be calling
  // back while the process exits.
  static Nl80211Backend& Instance();

  // Client handles here are this backend's own numbers.
  DWORD Open(DWORD* negotiatedVersion, uintptr_t* client);
  DWORD Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources);
  DWORD Close(uintptr_t client);

  // The interfaces (nl80211_interfaces.cc).
  DWORD EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list);
  DWORD QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode, DWORD* size,
                       PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType);
  // The IP helper's alias lookup: false when no interface has that GUID or
  // LUID.
  bool LuidOf(const GUID& guid, uint64_t* luid);
  bool AliasOf(uint64_t luid, std::string* alias);

 private:
  using Target = wlanstandin::Target;

  Nl80211Backend() = default;
  // Makes sure that the shared socket is there, joined, and lets through
  // what a registration for `sources` needs; the first call opens it and
  // starts the reader.
  DWORD Listen(DWORD sources);
  // With `setup` held: widens the socket's filter to pass `commands` too
  // (sorted); it never narrows.
  DWORD PassLocked(const std::vector<uint8_t>& commands);
  // With `setup` held: joins the groups of the nl80211 family there is now;
  // `id` is its id, 0 where there is none.
  DWORD SyncLocked(uint16_t& id);
  // For the reader, once the family may have changed: SyncLocked's id.
  uint16_t Resync();
  // `family`: the id of the family joined when the reader starts.
  void Read(int fd, uint16_t family);
  // What the reader calls for the next datagram: the registrations as they
  // stand once it has arrived.
  void RefreshTargets(std::vector<Target>& targets, uint64_t& seen);

  // Held while the shared socket is set up or joined again; the kernel is
  // waited for, so not the table's lock.
  std::mutex setup;
  int listenFd = -1;  // guarded by `setup`
  FamilyInfo joined;  // guarded by `setup`; id 0 while there is no nl80211
  // Whether the kernel filters the socket, and the nl80211 commands it lets
  // through (sorted); guarded by `setup`.
  bool filtered = false;
  std::vector<uint8_t> passed;

  // Handles and registrations, shared in shape with the simulated service.
  wlanstandin::RegistrationTable table;
};

}  // namespace wlannl
