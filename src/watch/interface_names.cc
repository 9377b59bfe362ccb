#include "watch/interface_names.h"

#include <cstring>

#include "watch/text.h"

namespace wlanwatch {

namespace {

std::string Key(const GUID& guid) {
  return std::string(reinterpret_cast<const char*>(&guid), sizeof guid);
}

std::u16string Utf16(const WCHAR* text, std::size_t capacity) {
  std::size_t length = Utf16Length(text, capacity);
  std::u16string out(length, u'\0');
  std::memcpy(&out[0], text, length * sizeof(WCHAR));
  return out;
}

}  // namespace

std::u16string InterfaceAlias(const GUID& guid) {
  NET_LUID luid{};
  if (ConvertInterfaceGuidToLuid(&guid, &luid) != ERROR_SUCCESS) return {};
  WCHAR alias[NDIS_IF_MAX_STRING_SIZE + 1] = {};
  if (ConvertInterfaceLuidToAlias(&luid, alias, NDIS_IF_MAX_STRING_SIZE + 1) != ERROR_SUCCESS) {
    return {};
  }
  return Utf16(alias, NDIS_IF_MAX_STRING_SIZE + 1);
}

DWORD InterfaceNames::Refresh(HANDLE handle) {
  PWLAN_INTERFACE_INFO_LIST list = nullptr;
  DWORD result = WlanEnumInterfaces(handle, nullptr, &list);
  if (result != ERROR_SUCCESS) return result;
  for (auto& entry : known) entry.second.present = false;
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i) {
    const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
    Entry entry{info.InterfaceGuid, {}, true};
    entry.text.known = true;
    entry.text.description = Utf16(info.strInterfaceDescription, WLAN_MAX_NAME_LENGTH);
    entry.text.name = InterfaceAlias(info.InterfaceGuid);
    known[Key(info.InterfaceGuid)] = entry;
  }
  WlanFreeMemory(list);
  return ERROR_SUCCESS;
}

InterfaceText InterfaceNames::Find(const GUID& guid) const {
  auto found = known.find(Key(guid));
  return found == known.end() ? InterfaceText{} : found->second.text;
}

bool InterfaceNames::FindByName(const std::u16string& name, GUID* guid) const {
  for (const auto& entry : known) {
    if (entry.second.present && entry.second.text.name == name) {
      *guid = entry.second.guid;
      return true;
    }
  }
  return false;
}

}  // namespace wlanwatch
