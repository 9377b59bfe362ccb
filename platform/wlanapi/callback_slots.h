// Which client handle's callback each calling thread is in, for the calls
// that must wait until none is. Each thread that calls callbacks publishes
// the handle in a slot of its own (and each callback nested in another on
// that thread in one more), so that many threads calling one
// registration share no counter (a shared one cost 50 times as much per
// call at 16 threads); a waiter looks at every slot.
#pragma once

#include <cstdint>

namespace wlanstandin {

class ClientGate;
struct CallerSlot;

// Marks the calling thread as inside `gate`'s callback while it lives.
class CallbackScope {
 public:
  explicit CallbackScope(const ClientGate* gate) noexcept;
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
  ~CallbackScope();

  // False when the thread could get no slot (out of memory): then it must
  // not call.
  bool entered() const { return slot != nullptr; }

 private:
  friend bool InCallbackOf(const ClientGate* gate);

  const ClientGate* const gate;
  // A callback that, through a backend, ends up calling another on this
  // thread: the scopes nest.
  const CallbackScope* const outer;
  // The thread's own slot for the outermost scope; a nested one takes a
  // slot of its own, so that the outer gate stays published while it runs
  // (sharing the slot would hide the outer callback from its waiters).
  CallerSlot* const slot;
};

// Whether the calling thread is inside `gate`'s callback, at any depth.
bool InCallbackOf(const ClientGate* gate);

// A thread that has called back and is about to end gives its slot back
// for the next one (threads that live as long as the process keep theirs).
void ReleaseThreadSlot() noexcept;

// Returns once no thread is inside `gate`'s callback, the caller excepted.
// A call that published `gate` before this began is waited for; one that
// publishes it afterwards must see, and heed, what the waiter changed before
// (sequentially consistent on both sides: the scope's publication, the
// waiter's loads here).
void WaitUntilNoCallbackOf(const ClientGate* gate);

#ifdef WLAN_WATCH_TEST_HOOKS
// Test builds only: how many times the waits so far looked at the slots
// they wait for.
uint64_t WaitScans();
#endif

}  // namespace wlanstandin
