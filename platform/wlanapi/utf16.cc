#include "utf16.h"

#include <cstdint>

namespace wlanstandin {

std::u16string Utf8ToUtf16(const std::string& utf8) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::u16string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1Fu;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0Fu;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07u;
      least = 0x10000;
    }
    bool valid = length != 0 && i + length <= size;
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) {
        valid = false;
      } else {
        point = (point << 6) | (bytes[i + k] & 0x3Fu);
      }
    }
    if (valid && length > 1 &&
        (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    if (point >= 0x10000) {
      point -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(point));
    }
    i += length;
  }
  return out;
}

std::size_t CopyWide(const std::u16string& text, WCHAR* out, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
  // A high surrogate cut from its low one would be malformed.
  if (count > 0 && count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) {
    --count;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[count] = 0;
  return count;
}

}  // namespace wlanstandin
