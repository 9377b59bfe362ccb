// The textual forms that records use: GUIDs, MAC addresses, SSID bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wlan/native_wifi.h"

namespace wlanwatch {

// "5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab": lowercase, no braces.
std::string GuidText(const GUID& guid);
// Accepts exactly the form GuidText makes.
bool ParseGuid(const std::string& text, GUID* guid);
bool SameGuid(const GUID& a, const GUID& b);

// "02:00:00:00:01:00".
std::string MacText(const uint8_t (&mac)[6]);

bool IsUtf8(const uint8_t* bytes, std::size_t length);

// Length of a NUL-terminated UTF-16 text in a buffer of `capacity` units;
// `capacity` when it has no NUL.
std::size_t Utf16Length(const WCHAR* text, std::size_t capacity);

}  // namespace wlanwatch
