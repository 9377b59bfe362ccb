#include "nl80211_client.h"

#include <net/if.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interface_answers.h"
#include "platform/nl80211/adapter_description.h"
#include "platform/nl80211/system_error.h"

namespace wlanstandin {

namespace {

// NET_LUID: bits 24-47 the index, 48-63 the interface type.
constexpr uint64_t kIfTypeIeee80211 = 71;

uint64_t LuidOfIndex(uint32_t ifindex) {
  return (kIfTypeIeee80211 << 48) | (uint64_t{ifindex & 0xFFFFFFu} << 24);
}

InterfaceView View(const wlannl::InterfaceState& state) {
  InterfaceView view;
  view.guid = GuidOfName(state.name);
  view.description = wlannl::DescribeAdapter(state);
  view.state = state.connected ? wlan_interface_state_connected : wlan_interface_state_disconnected;
  return view;
}

DWORD InterfacesNow(std::vector<wlannl::InterfaceState>& interfaces) {
  return wlannl::SystemErrorOf(wlannl::CurrentInterfaces(interfaces));
}

}  // namespace

Nl80211Client& Nl80211Client::Instance() {
  static Nl80211Client* client = new Nl80211Client;  // never freed, see header
  return *client;
}

DWORD Nl80211Client::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  try {
    // Asked on every open, so that an open fails once the Wi-Fi stack is
    // gone; the probe is closed before returning.
    DWORD result = wlannl::SystemErrorOf(wlannl::Nl80211Present());
    if (result != ERROR_SUCCESS) return result;
    result = table.Open(client);
    if (result == ERROR_SUCCESS) *negotiatedVersion = 2;
    return result;
  } catch (...) {
    // Out of memory; nothing may unwind into C.
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Nl80211Client::Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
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
      DWORD result =
          wlannl::SystemErrorOf(wlannl::Nl80211Backend::Instance().Listen(CommandsFor(sources)));
      if (result != ERROR_SUCCESS) return result;
      std::call_once(listening, [this] { wlannl::Nl80211Backend::Instance().Add(this); });
    } catch (...) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  return table.Register(client, sources, ignoreDuplicate, callback, context, previousSources);
}

DWORD Nl80211Client::Close(uintptr_t client) { return table.Close(client); }

void Nl80211Client::OnEvents(const std::vector<wifi::Event>& events) noexcept {
  // Nothing may end the reader: an event that cannot be handled (no
  // memory) is dropped.
  try {
    // Withdrawn registrations still in a stale copy are never called: each
    // delivery checks.
    const uint64_t now = table.Version();
    if (seen != now) {
      targets = table.Snapshot();
      seen = now;
    }
    for (const wifi::Event& event : events) {
      for (const auto& notification : maker.Make(event)) {
        // Each callee gets a copy of the record of its own, for its call
        // only; only the registrations that asked for its source.
        for (const Target& target : targets) target->Deliver(&notification->Record(), true);
      }
    }
  } catch (...) {
  }
}

DWORD Nl80211Client::EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list) {
  if (list == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  try {
    std::vector<wlannl::InterfaceState> interfaces;
    DWORD result = InterfacesNow(interfaces);
    if (result != ERROR_SUCCESS) return result;
    std::vector<InterfaceView> views;
    for (const wlannl::InterfaceState& state : interfaces) {
      if (wlannl::IsStation(state)) views.push_back(View(state));
    }
    return AllocateInterfaceList(views, list);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Nl80211Client::QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode,
                                    DWORD* size, PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType) {
  if (guid == nullptr || size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  if (opcode != wlan_intf_opcode_current_connection && opcode != wlan_intf_opcode_interface_state) {
    return ERROR_NOT_SUPPORTED;
  }
  try {
    std::vector<wlannl::InterfaceState> interfaces;
    DWORD result = InterfacesNow(interfaces);
    if (result != ERROR_SUCCESS) return result;
    auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const auto& state) {
      return wlannl::IsStation(state) && SameGuid(GuidOfName(state.name), *guid);
    });
    if (found == interfaces.end()) return ERROR_NOT_FOUND;
    if (valueType != nullptr) *valueType = wlan_opcode_value_type_query_only;
    if (opcode == wlan_intf_opcode_interface_state) {
      return AllocateInterfaceState(View(*found).state, size, data);
    }
    if (!found->connected) return ERROR_INVALID_STATE;
    ConnectionView connection;
    connection.ssid = found->ssid;
    if (found->bssid) connection.bssid = *found->bssid;
    // No profiles on Linux: the name stays empty.
    return AllocateConnectionAttributes(connection, size, data);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool Nl80211Client::LuidOf(const GUID& guid, uint64_t* luid) {
  if (luid == nullptr) return false;
  // Any interface of the system: the GUID is made from its name.
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool found = false;
  for (struct if_nameindex* at = names; at->if_index != 0 && at->if_name != nullptr; ++at) {
    if (SameGuid(GuidOfName(at->if_name), guid)) {
      *luid = LuidOfIndex(at->if_index);
      found = true;
      break;
    }
  }
  if_freenameindex(names);
  return found;
}

bool Nl80211Client::AliasOf(uint64_t luid, std::string* alias) {
  if (alias == nullptr || (luid >> 48) != kIfTypeIeee80211) return false;
  const auto ifindex = static_cast<unsigned>((luid >> 24) & 0xFFFFFFu);
  char name[IF_NAMESIZE] = {};
  if (ifindex == 0 || if_indextoname(ifindex, name) == nullptr) return false;
  *alias = name;
  return true;
}

}  // namespace wlanstandin
