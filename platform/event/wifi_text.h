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

// Malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// How many units of `text` fit in `capacity` with a NUL after them, never
// splitting a surrogate pair.
std::size_t Utf16FitLength(const std::u16string& text, std::size_t capacity);

// Copies what fits (above) and a terminating NUL into a Native Wifi
// string of `capacity` units (nothing when it is 0), whatever 16-bit type
// the system's WCHAR is. Returns the units copied, without the NUL.
template <typename Unit>
std::size_t CopyUtf16(const std::u16string& text, Unit* out, std::size_t capacity) {
  static_assert(sizeof(Unit) == sizeof(char16_t), "a UTF-16 unit");
  if (capacity == 0) return 0;
  const std::size_t count = Utf16FitLength(text, capacity);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<Unit>(text[i]);
  out[count] = 0;
  return count;
}

}  // namespace wifi
