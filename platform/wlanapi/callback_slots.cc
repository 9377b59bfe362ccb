#include "callback_slots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace wlanstandin {

// Two cache lines each: the processor fetches lines in adjacent pairs, and
// a neighbour's writes would otherwise slow each call.
struct alignas(128) CallerSlot {
  std::atomic<const ClientGate*> gate{nullptr};
};

namespace {

#ifdef WLAN_WATCH_TEST_HOOKS
std::atomic<uint64_t> scans{0};
void CountScan() { scans.fetch_add(1, std::memory_order_relaxed); }
#else
void CountScan() {}
#endif

class Slots {
 public:
  // Never destroyed: detached threads may still call back while the
  // process exits.
  static Slots& Instance() {
    static Slots* slots = new Slots;  // NOLINT(cppcoreguidelines-owning-memory)
    return *slots;
  }

  CallerSlot* Acquire() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!spare.empty()) {
      CallerSlot* slot = spare.back();
      spare.pop_back();
      return slot;
    }
    spare.reserve(all.size() + 1);  // so that Release cannot fail
    all.emplace_back();
    return &all.back();
  }

  void Release(CallerSlot* slot) {
    std::lock_guard<std::mutex> lock(mutex);
    spare.push_back(slot);
  }

  bool AnyIn(const ClientGate* gate, const CallerSlot* own) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const CallerSlot& slot : all) {
      if (&slot != own && slot.gate.load() == gate) return true;
    }
    return false;
  }

  // The slots in `gate`'s callback now. Their addresses stay valid: the
  // deque only grows at its end.
  std::vector<const CallerSlot*> In(const ClientGate* gate, const CallerSlot* own) {
    std::vector<const CallerSlot*> busy;
    std::lock_guard<std::mutex> lock(mutex);
    busy.reserve(all.size());
    for (const CallerSlot& slot : all) {
      if (&slot != own && slot.gate.load() == gate) busy.push_back(&slot);
    }
    return busy;
  }

  static void Pause(unsigned round, std::chrono::microseconds* pause) {
    constexpr unsigned kYields = 64;
    constexpr auto kLongestPause = std::chrono::milliseconds(1);
    if (round < kYields) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(*pause);
      *pause = std::min<std::chrono::microseconds>(*pause * 2, kLongestPause);
    }
  }

  // Polls: a callback that leaves then needs no more than a plain store,
  // and closing, which waits here, is rare. The callbacks waited for are
  // short (Windows' rule for them): the first rounds only yield.
  //
  // Each slot is waited for until it is once seen without `gate`: a call
  // that publishes it there afterwards began after the withdrawal and
  // sees it (callback_slots.h). Waiting until every slot is free at once
  // instead may never end while threads keep calling in.
  void Wait(const ClientGate* gate, const CallerSlot* own) {
    auto pause = std::chrono::microseconds(10);
    std::vector<const CallerSlot*> busy;
    try {
      busy = In(gate, own);
    } catch (const std::bad_alloc&) {
      // No memory for the list: every slot at once, as long as it takes.
      for (unsigned round = 0; AnyIn(gate, own); ++round) Pause(round, &pause);
      return;
    }
    for (unsigned round = 0;; ++round) {
      CountScan();
      busy.erase(
          std::remove_if(busy.begin(), busy.end(),
                         [gate](const CallerSlot* slot) { return slot->gate.load() != gate; }),
          busy.end());
      if (busy.empty()) return;
      Pause(round, &pause);
    }
  }

 private:
  Slots() = default;

  std::mutex mutex;
  std::deque<CallerSlot> all;      // guarded by mutex; never shrinks
  std::vector<CallerSlot*> spare;  // guarded by mutex
};

// The thread's own slot and its innermost scope: one thread-local, looked
// up once per call. Plain data, so that no thread-local has to be set up
// or torn down with the thread; threads that end give the slot back
// themselves (ReleaseThreadSlot).
struct Own {
  CallerSlot* slot;
  const CallbackScope* innermost;
};
thread_local Own own{nullptr, nullptr};

CallerSlot* SlotOf(Own& mine) noexcept {
  if (mine.slot == nullptr) {
    try {
      mine.slot = Slots::Instance().Acquire();
    } catch (...) {
      return nullptr;
    }
  }
  return mine.slot;
}

// A nested scope's own slot, given back when it ends.
CallerSlot* NestedSlot() noexcept {
  try {
    return Slots::Instance().Acquire();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

CallbackScope::CallbackScope(const ClientGate* gate) noexcept
    : gate(gate), outer(own.innermost), slot(outer == nullptr ? SlotOf(own) : NestedSlot()) {
  if (slot == nullptr) return;
  slot->gate.store(gate);
  own.innermost = this;
}

CallbackScope::~CallbackScope() {
  if (slot == nullptr) return;
  own.innermost = outer;
  // Release: whatever the callback did is done before a waiter, seeing the
  // slot left, goes on.
  slot->gate.store(nullptr, std::memory_order_release);
  if (outer == nullptr) return;
  try {
    Slots::Instance().Release(slot);
  } catch (...) {
    // The lock could not be taken: the slot stays unused, never lost twice.
  }
}

void ReleaseThreadSlot() noexcept {
  if (own.slot == nullptr) return;
  try {
    Slots::Instance().Release(own.slot);
  } catch (...) {
    // The lock could not be taken: the slot stays unused, never lost twice.
  }
  own.slot = nullptr;
}

bool InCallbackOf(const ClientGate* gate) {
  for (const CallbackScope* scope = own.innermost; scope != nullptr; scope = scope->outer) {
    if (scope->gate == gate) return true;
  }
  return false;
}

void WaitUntilNoCallbackOf(const ClientGate* gate) { Slots::Instance().Wait(gate, own.slot); }

#ifdef WLAN_WATCH_TEST_HOOKS
uint64_t WaitScans() { return scans.load(std::memory_order_relaxed); }
#endif

}  // namespace wlanstandin
