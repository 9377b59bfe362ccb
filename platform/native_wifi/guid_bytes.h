// A Native Wifi interface GUID as the event's adapter id: the bytes in the
// order of the GUID's text form, whatever the in-memory layout.
#pragma once

#include <cstdint>

#include "platform/native_wifi/native_wifi.h"

namespace nativewifi {

inline void GuidBytes(const GUID& guid, uint8_t (&id)[16]) {
  uint32_t data1 = guid.Data1;
  for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(data1 >> (24 - 8 * i));
  id[4] = static_cast<uint8_t>(guid.Data2 >> 8);
  id[5] = static_cast<uint8_t>(guid.Data2);
  id[6] = static_cast<uint8_t>(guid.Data3 >> 8);
  id[7] = static_cast<uint8_t>(guid.Data3);
  for (int i = 0; i < 8; ++i) id[8 + i] = guid.Data4[i];
}

}  // namespace nativewifi
