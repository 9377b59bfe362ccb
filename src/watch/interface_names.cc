#include "watch/interface_names.h"

#include <algorithm>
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

// Windows' aliases differ by more than case only (inferred: the IP helper
// pages do not say how aliases compare). CompareStringOrdinal with
// bIgnoreCase TRUE compares "using the operating system uppercase table"
// (CompareStringOrdinal function, stringapiset.h). Elsewhere only the tests
// ask for this rule: ASCII letters are folded.
bool SameName(const std::u16string& a, const std::u16string& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
#ifdef _WIN32
  return CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
#else
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&fold](char16_t x, char16_t y) { return fold(x) == fold(y); });
#endif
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

bool InterfaceNames::FindByName(const std::u16string& name, bool ignoreCase, GUID* guid) const {
  for (const auto& entry : known) {
    if (entry.second.present && SameName(entry.second.text.name, name, ignoreCase)) {
      *guid = entry.second.guid;
      return true;
    }
  }
  return false;
}

}  // namespace wlanwatch
