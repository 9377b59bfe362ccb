#include "platform/native_wifi/context_slots.h"

#include <atomic>
#include <cstddef>

namespace nativewifi {
namespace contexts {

namespace {

// A context is a slot's index and the number of its taking (1 up), so a
// context given back never names the slot's next source (on a 32-bit
// target, not until the slot was taken 2^22 times more). The contexts of
// open sources: one per session, a second one while the old one closes.
constexpr uintptr_t kSlots = 1024;
// A slot being taken: below every context, so it names nothing.
constexpr uintptr_t kTaking = 1;

struct Slot {
  std::atomic<uintptr_t> context{0};  // 0: free
  std::atomic<NativeWifiSource*> source{nullptr};
  uintptr_t takings = 0;  // written only by the thread that holds the slot as kTaking
};

// Atomics alone, destroyed with nothing to do: callbacks may run at exit.
Slot slots[kSlots];

}  // namespace

uintptr_t Take(NativeWifiSource* source) {
  for (uintptr_t index = 0; index < kSlots; ++index) {
    Slot& slot = slots[index];
    uintptr_t free = 0;
    if (!slot.context.compare_exchange_strong(free, kTaking)) continue;
    slot.source.store(source);
    uintptr_t context = 0;
    do {
      context = (++slot.takings) * kSlots + index;
    } while (context < kSlots);  // wrapped round: that would name nothing
    slot.context.store(context);
    return context;
  }
  return 0;
}

void Give(uintptr_t context) {
  Slot& slot = slots[context % kSlots];
  if (slot.context.load() != context) return;
  slot.source.store(nullptr);
  slot.context.store(0);
}

NativeWifiSource* Find(uintptr_t context) {
  Slot& slot = slots[context % kSlots];
  if (slot.context.load() != context) return nullptr;
  NativeWifiSource* source = slot.source.load();
  // Read again: a slot given back and taken by another source meanwhile
  // has another context now.
  if (slot.context.load() != context) return nullptr;
  return source;
}

}  // namespace contexts
}  // namespace nativewifi
