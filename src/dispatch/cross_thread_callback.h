// A JavaScript function that any thread may ask to have called. The calls are
// queued and made in order on the loop thread of the environment that created
// the dispatcher; every JavaScript value is made there, never on the asking
// thread.
#pragma once

#include <napi.h>
#include <uv.h>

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

class CrossThreadCallbackCore {
 public:
  CrossThreadCallbackCore(Napi::ObjectReference receiver, Napi::FunctionReference callback);
  CrossThreadCallbackCore(const CrossThreadCallbackCore&) = delete;
  CrossThreadCallbackCore& operator=(const CrossThreadCallbackCore&) = delete;

  // Any thread. Queues one call and wakes the loop; never waits for it.
  void Enqueue(ArgumentProducer producer, CompletionHandler completion);

  // Any thread, once, when the handle goes. Everything queued is still
  // delivered; then the loop thread closes and frees the core.
  void RequestClose() noexcept;

 private:
  // Freed only by itself, once both the handle and the loop side are done.
  ~CrossThreadCallbackCore() = default;

  void Drain();
  void Deliver(Napi::Env env, PendingCall& record, std::vector<napi_value>& args);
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
  bool closing = false;  // guarded by mutex: the handle is gone
  // guarded by mutex: the environment is being torn down; nothing more is
  // queued or signalled
  bool detached = false;
  bool loopDone = false;  // guarded by mutex: the async handle has closed

  // Loop thread only.
  bool asyncClosing = false;
  napi_async_cleanup_hook_handle cleanupHook = nullptr;
};

// Move-only handle, shared through std::shared_ptr. Destroying it requests
// the close of its core; it never frees the core itself while the loop side
// still uses it.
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
