// Native Wifi speaks UTF-16 (WCHAR) in its structures; the stand-in keeps
// names as UTF-8 and converts where a structure is filled.
#pragma once

#include <cstddef>
#include <string>

#include "wlanapi.h"

namespace wlanstandin {

// Malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// Copies at most capacity - 1 units and a terminating NUL (nothing when
// capacity is 0), never splitting a surrogate pair. Returns the units
// copied, without the NUL.
std::size_t CopyWide(const std::u16string& text, WCHAR* out, std::size_t capacity);

}  // namespace wlanstandin
