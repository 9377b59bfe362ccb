// The nl80211 backend's answers about interfaces. Not asked of the kernel
// yet: no interface is listed, so queries and alias lookups find none.
#include <vector>

#include "interface_answers.h"
#include "nl80211_backend.h"

namespace wlannl {

DWORD Nl80211Backend::EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list) {
  if (list == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  return wlanstandin::AllocateInterfaceList({}, list);
}

DWORD Nl80211Backend::QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode,
                                     DWORD* size, PVOID* data,
                                     PWLAN_OPCODE_VALUE_TYPE /*valueType*/) {
  if (guid == nullptr || size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  if (opcode != wlan_intf_opcode_current_connection && opcode != wlan_intf_opcode_interface_state) {
    return ERROR_NOT_SUPPORTED;
  }
  return ERROR_NOT_FOUND;
}

bool Nl80211Backend::LuidOf(const GUID& /*guid*/, uint64_t* /*luid*/) { return false; }

bool Nl80211Backend::AliasOf(uint64_t /*luid*/, std::string* /*alias*/) { return false; }

}  // namespace wlannl
