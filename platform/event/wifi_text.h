// The textual forms of what events carry: adapter ids, MAC addresses, SSID
// bytes, and Native Wifi's UTF-16 names. One set, for every module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wifi {

// "5d3b0f4e-7a1c-4c2e-9b8f-0123456789ab": lowercase, no braces.
std::string IdText(const uint8_t (&id)[16]);
// Accepts exactly the form IdText makes.
bool ParseId(const std::string& text, uint8_t (&id)[16]);

// "02:00:00:00:01:00".
std::string MacText(const uint8_t (&mac)[6]);

// Well-formed UTF-8 only: no overlong forms, surrogates or values past U+10FFFF.
bool IsUtf8(const uint8_t* bytes, std::size_t length);

// Up to the first NUL or `capacity` units; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, std::size_t capacity);

}  // namespace wifi
