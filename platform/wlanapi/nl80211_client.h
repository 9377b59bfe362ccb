// The Native Wifi client calls answered by the nl80211 backend
// (platform/nl80211) on Linux: sessions and registrations of the stand-in's
// own, fed with the records that the backend's events make
// (nl80211_notifications.h), and the interfaces as the kernel lists them at
// the time of the call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "nl80211_notifications.h"
#include "platform/nl80211/nl80211_backend.h"
#include "registration_table.h"
#include "wlanapi.h"

namespace wlanstandin {

class Nl80211Client final : private wlannl::Listener {
 public:
  // One per process, never destroyed, like the backend that calls it.
  static Nl80211Client& Instance();

  // Client handles here are this client's own numbers.
  DWORD Open(DWORD* negotiatedVersion, uintptr_t* client);
  DWORD Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context, DWORD* previousSources);
  DWORD Close(uintptr_t client);

  DWORD EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list);
  DWORD QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode, DWORD* size,
                       PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType);
  // The IP helper's alias lookup: false when no interface has that GUID or
  // LUID.
  bool LuidOf(const GUID& guid, uint64_t* luid);
  bool AliasOf(uint64_t luid, std::string* alias);

 private:
  Nl80211Client() = default;
  void OnEvents(const std::vector<wifi::Event>& events) noexcept override;

  std::once_flag listening;
  RegistrationTable table;
  // The reader's alone: the registrations as last copied, and the records'
  // maker.
  std::vector<Target> targets;
  uint64_t seen = 0;
  NotificationMaker maker;
};

}  // namespace wlanstandin
