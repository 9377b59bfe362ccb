// Windows' rule for notifications that repeat: WlanRegisterNotification's
// bIgnoreDuplicate drops "a notification that is the same as the previous
// one" of the registration (Microsoft's WlanRegisterNotification page). What
// "the same" means is not documented; inferred: the same source, code,
// interface and payload bytes, and only for notifications with a payload.
// One instance per session, judged over every adapter's notifications.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wifi {

class DuplicateRule {
 public:
  // Whether this notification is the same as the previous one; it becomes
  // the previous one. Not thread-safe: the caller serializes.
  bool Repeats(uint32_t source, uint32_t code, const uint8_t (&interfaceId)[16],
               const void* payload, std::size_t size) {
    if (payload == nullptr || size == 0) {
      // Never the same as another, nor is the next the same as it: it ends
      // a run, and nothing of it is needed to judge the next. Inline: most
      // notifications carry nothing.
      hasPrevious = false;
      return false;
    }
    return RepeatsWithPayload(source, code, interfaceId, payload, size);
  }
  void Reset() { hasPrevious = false; }

 private:
  bool RepeatsWithPayload(uint32_t source, uint32_t code, const uint8_t (&interfaceId)[16],
                          const void* payload, std::size_t size);

  bool hasPrevious = false;
  uint32_t previousSource = 0;
  uint32_t previousCode = 0;
  uint8_t previousInterface[16] = {};
  std::vector<uint8_t> previousPayload;
};

}  // namespace wifi
