// The nl80211 backend's answers about interfaces: the station interfaces as
// the kernel lists them at the time of the call, named by the GUID of their
// name (interface_id.h), described by their driver and phy from sysfs.
#include <limits.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "interface_answers.h"
#include "interface_id.h"
#include "nl80211_backend.h"

namespace wlannl {

namespace {

// NET_LUID: bits 24-47 the index, 48-63 the interface type.
constexpr uint64_t kIfTypeIeee80211 = 71;

uint64_t LuidOfIndex(uint32_t ifindex) {
  return (kIfTypeIeee80211 << 48) | (uint64_t{ifindex & 0xFFFFFFu} << 24);
}

// A kernel interface name as a path component: it never holds a slash, and
// "." and ".." are not names.
bool PathSafe(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

std::string LinkName(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  if (size <= 0) return {};
  const std::string link(target, static_cast<std::size_t>(size));
  return link.substr(link.find_last_of('/') + 1);
}

// "mac80211_hwsim (phy1)": the driver bound to the interface's device and
// the name of its wiphy, as far as sysfs has them.
std::string Description(const InterfaceState& state) {
  std::string driver;
  std::string phy;
  if (PathSafe(state.name)) {
    const std::string base = "/sys/class/net/" + state.name;
    driver = LinkName(base + "/device/driver");
    phy = FirstLine(base + "/phy80211/name");
  }
  if (phy.empty() && state.wiphy) phy = "phy" + std::to_string(*state.wiphy);
  if (driver.empty()) return phy;
  return phy.empty() ? driver : driver + " (" + phy + ")";
}

wlanstandin::InterfaceView View(const InterfaceState& state) {
  wlanstandin::InterfaceView view;
  view.guid = InterfaceGuid(state.name);
  view.description = Description(state);
  view.state = state.connected ? wlan_interface_state_connected : wlan_interface_state_disconnected;
  return view;
}

}  // namespace

DWORD Nl80211Backend::EnumInterfaces(uintptr_t client, PWLAN_INTERFACE_INFO_LIST* list) {
  if (list == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  try {
    std::vector<InterfaceState> interfaces;
    DWORD result = CurrentInterfaces(interfaces);
    if (result != ERROR_SUCCESS) return result;
    std::vector<wlanstandin::InterfaceView> views;
    for (const InterfaceState& state : interfaces) {
      if (IsStation(state)) views.push_back(View(state));
    }
    return wlanstandin::AllocateInterfaceList(views, list);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

DWORD Nl80211Backend::QueryInterface(uintptr_t client, const GUID* guid, WLAN_INTF_OPCODE opcode,
                                     DWORD* size, PVOID* data, PWLAN_OPCODE_VALUE_TYPE valueType) {
  if (guid == nullptr || size == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
  if (!table.Has(client)) return ERROR_INVALID_HANDLE;
  if (opcode != wlan_intf_opcode_current_connection && opcode != wlan_intf_opcode_interface_state) {
    return ERROR_NOT_SUPPORTED;
  }
  try {
    std::vector<InterfaceState> interfaces;
    DWORD result = CurrentInterfaces(interfaces);
    if (result != ERROR_SUCCESS) return result;
    auto found = std::find_if(interfaces.begin(), interfaces.end(), [&](const InterfaceState& s) {
      return IsStation(s) && SameGuid(InterfaceGuid(s.name), *guid);
    });
    if (found == interfaces.end()) return ERROR_NOT_FOUND;
    if (valueType != nullptr) *valueType = wlan_opcode_value_type_query_only;
    if (opcode == wlan_intf_opcode_interface_state) {
      return wlanstandin::AllocateInterfaceState(View(*found).state, size, data);
    }
    if (!found->connected) return ERROR_INVALID_STATE;
    wlanstandin::ConnectionView connection;
    connection.ssid = found->ssid;
    if (found->bssid) connection.bssid = *found->bssid;
    // No profiles on Linux: the name stays empty.
    return wlanstandin::AllocateConnectionAttributes(connection, size, data);
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

bool Nl80211Backend::LuidOf(const GUID& guid, uint64_t* luid) {
  if (luid == nullptr) return false;
  // Any interface of the system: the GUID is made from its name.
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool found = false;
  for (struct if_nameindex* at = names; at->if_index != 0 && at->if_name != nullptr; ++at) {
    if (SameGuid(InterfaceGuid(at->if_name), guid)) {
      *luid = LuidOfIndex(at->if_index);
      found = true;
      break;
    }
  }
  if_freenameindex(names);
  return found;
}

bool Nl80211Backend::AliasOf(uint64_t luid, std::string* alias) {
  if (alias == nullptr || (luid >> 48) != kIfTypeIeee80211) return false;
  const auto ifindex = static_cast<unsigned>((luid >> 24) & 0xFFFFFFu);
  char name[IF_NAMESIZE] = {};
  if (ifindex == 0 || if_indextoname(ifindex, name) == nullptr) return false;
  *alias = name;
  return true;
}

}  // namespace wlannl
