// Interfaces' names (the alias, "Wi-Fi") and descriptions, as enumerated,
// kept for interfaces that have since gone (their removal's record).
#pragma once

#include <map>
#include <string>

#include "wlan/native_wifi.h"

namespace wlanwatch {

struct InterfaceText {
  bool known = false;
  std::u16string name;         // empty: no alias
  std::u16string description;  // empty: none
};

// The alias of an interface, or empty.
std::u16string InterfaceAlias(const GUID& guid);

class InterfaceNames {
 public:
  // Enumerates with `handle`, adding and updating what it finds; returns
  // the enumeration's result.
  DWORD Refresh(HANDLE handle);
  InterfaceText Find(const GUID& guid) const;
  // By alias, exactly or (`ignoreCase`) as Windows compares aliases; false
  // if none has it.
  bool FindByName(const std::u16string& name, bool ignoreCase, GUID* guid) const;
  void Clear() { known.clear(); }

 private:
  struct Entry {
    GUID guid;
    InterfaceText text;
    bool present;  // in the latest enumeration
  };
  std::map<std::string, Entry> known;  // by the GUID's bytes
};

}  // namespace wlanwatch
