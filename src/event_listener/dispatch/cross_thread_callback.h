// A JavaScript function that any thread may ask to have called. The calls are
// queued and made in order on the loop thread of the environment that created
// the dispatcher; every JavaScript value is made there, never on the asking
// thread.
#pragma once

#include <napi.h>
#include <uv.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace wlanwatch {

// Fills the (empty) argument list on the loop thread, inside the handle scope
// of one delivery.
using ArgumentProducer = std::function<void(Napi::Env, std::vector<napi_value>&)>;

// Receives the outcome of one call on the loop thread: the return value, or
// the error of a call that failed (then result is empty).
using CompletionHandler = std::function<void(Napi::Value& result, Napi::Error& error)>;

struct PendingCall {
  ArgumentProducer producer;
  CompletionHandler completion;
};

// The state behind a handle. Its lifetime, in one place:
//
// The core has two owners, counted in `owners`: the handle
// (CrossThreadCallback) and the loop side (the async handle on the
// environment's loop). Each lets go exactly once, through DropOwner, and
// whichever is last frees the core, on its own thread.
//   - The handle lets go in RequestClose, after marking `closing` and waking
//     the loop. It touches the core no more.
//   - The loop side lets go at the end of OnAsyncClosed, after it has
//     dropped what is still queued, deleted the two references and removed
//     the environment's cleanup hook. A core freed on another thread after
//     that holds nothing of the environment.
// The async handle is closed once, on the loop thread, by CloseAsyncHandle:
// from Drain when `closing` is set and the queue is empty (everything queued
// is delivered first), or from the environment's teardown (what is queued is
// dropped). It sets `detached` as it does: from then on nothing is queued,
// and nobody signals the handle.
class CrossThreadCallbackCore {
 public:
  CrossThreadCallbackCore(Napi::ObjectReference receiver, Napi::FunctionReference callback);
  CrossThreadCallbackCore(const CrossThreadCallbackCore&) = delete;
  CrossThreadCallbackCore& operator=(const CrossThreadCallbackCore&) = delete;

  // Any thread. Queues one call and wakes the loop; never waits for it.
  void Enqueue(ArgumentProducer producer, CompletionHandler completion);

  // Any thread, once: the handle's owner lets go. Everything queued is still
  // delivered before the loop side closes.
  void RequestClose() noexcept;

 private:
  // Only through DropOwner.
  ~CrossThreadCallbackCore();

  void DropOwner() noexcept;
  // Loop thread, once the async handle is closing: drops what is queued or
  // taken.
  void DropQueued();
  void Drain();
  void Deliver(Napi::Env env, PendingCall& record, std::vector<napi_value>& args);
  void CallAndReport(Napi::Env env, std::vector<napi_value>& args);
  // Loop thread; once, later calls do nothing.
  void CloseAsyncHandle();

  static void OnAsyncSignal(uv_async_t* handle);
  static void OnAsyncClosed(uv_handle_t* handle);
  static void OnEnvironmentTeardown(napi_async_cleanup_hook_handle hook, void* data);

  // Destroyed in reverse order: the queue before the references.
  Napi::ObjectReference receiver;
  Napi::FunctionReference callback;
  uv_async_t asyncHandle{};
  std::mutex mutex;
  std::vector<PendingCall> pending;  // guarded by mutex
  // Loop thread only: the queue as last taken, delivered from nextInBatch on.
  std::vector<PendingCall> batch;
  std::size_t nextInBatch = 0;
  bool closing = false;        // guarded by mutex: the handle has let go
  bool detached = false;       // guarded by mutex: the async handle is closing
  std::atomic<int> owners{2};  // the handle and the loop side

  // Loop thread only.
  napi_async_cleanup_hook_handle cleanupHook = nullptr;
};

// Calls queued on the module's dispatchers, in every environment, and not yet
// delivered or dropped.
std::size_t QueuedCalls() noexcept;

// Move-only handle, shared through std::shared_ptr. Destroying it lets go of
// the handle's share of the core and asks the loop side to close; the core
// goes with the last of the two owners.
class CrossThreadCallback {
 public:
  // Loop thread. An empty receiver gives the dispatcher an empty object of
  // its own as `this`.
  CrossThreadCallback(Napi::Value receiver, Napi::Value function);
  CrossThreadCallback(CrossThreadCallback&& other) noexcept;
  CrossThreadCallback& operator=(CrossThreadCallback&& other) noexcept;
  CrossThreadCallback(const CrossThreadCallback&) = delete;
  CrossThreadCallback& operator=(const CrossThreadCallback&) = delete;
  ~CrossThreadCallback();

  // Any thread, holding a shared owner for the whole call.
  void call(ArgumentProducer producer);
  void call(ArgumentProducer producer, CompletionHandler completion);

 private:
  CrossThreadCallbackCore* core = nullptr;
};

}  // namespace wlanwatch
