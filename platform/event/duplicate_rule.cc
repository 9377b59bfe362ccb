#include "platform/event/duplicate_rule.h"

#include <cstring>

namespace wifi {

bool DuplicateRule::RepeatsWithPayload(uint32_t source, uint32_t code,
                                       const uint8_t (&interfaceId)[16], const void* payload,
                                       std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(payload);
  bool same = hasPrevious && previousSource == source && previousCode == code &&
              std::memcmp(previousInterface, interfaceId, sizeof previousInterface) == 0 &&
              previousPayload.size() == size &&
              std::memcmp(previousPayload.data(), bytes, size) == 0;
  hasPrevious = true;
  previousSource = source;
  previousCode = code;
  std::memcpy(previousInterface, interfaceId, sizeof previousInterface);
  // Keeps its capacity: no allocation once the largest payload was seen.
  previousPayload.assign(bytes, bytes + size);
  return same;
}

}  // namespace wifi
