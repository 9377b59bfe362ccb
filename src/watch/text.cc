#include "watch/text.h"

#include <cstring>

namespace wlanwatch {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHex[(value >> shift) & 0xF]);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHex(const std::string& text, std::size_t at, int digits, uint64_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < digits; ++i) {
    int digit = HexValue(text[at + i]);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint64_t>(digit);
  }
  *value = result;
  return true;
}

}  // namespace

std::string GuidText(const GUID& guid) {
  // Written in place: every record carries one.
  std::string out(36, '-');
  auto put = [&out](std::size_t at, uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[at + i] = kHex[value & 0xF];
  };
  put(0, guid.Data1, 8);
  put(9, guid.Data2, 4);
  put(14, guid.Data3, 4);
  put(19, guid.Data4[0], 2);
  put(21, guid.Data4[1], 2);
  for (int i = 2; i < 8; ++i) put(24 + 2 * (i - 2), guid.Data4[i], 2);
  return out;
}

bool ParseGuid(const std::string& text, GUID* guid) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return false;
  }
  uint64_t part = 0;
  GUID result{};
  if (!ParseHex(text, 0, 8, &part)) return false;
  result.Data1 = static_cast<uint32_t>(part);
  if (!ParseHex(text, 9, 4, &part)) return false;
  result.Data2 = static_cast<uint16_t>(part);
  if (!ParseHex(text, 14, 4, &part)) return false;
  result.Data3 = static_cast<uint16_t>(part);
  const std::size_t bytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, bytes[i], 2, &part)) return false;
    result.Data4[i] = static_cast<uint8_t>(part);
  }
  *guid = result;
  return true;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

std::string MacText(const uint8_t (&mac)[6]) {
  std::string out;
  out.reserve(17);
  for (int i = 0; i < 6; ++i) {
    if (i > 0) out.push_back(':');
    AppendHex(out, mac[i], 2);
  }
  return out;
}

bool IsUtf8(const uint8_t* bytes, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    uint8_t lead = bytes[i];
    std::size_t extra = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (length - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
    if ((extra == 2 && point < 0x800) || (extra == 3 && point < 0x10000) ||
        (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::size_t Utf16Length(const WCHAR* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return length;
}

}  // namespace wlanwatch
