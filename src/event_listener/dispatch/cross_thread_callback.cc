// Construction, ownership and shutdown of a dispatcher.
#include "event_listener/dispatch/cross_thread_callback.h"

#include "event_listener/dispatch/test_hooks.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace wlanwatch {

CrossThreadCallback::CrossThreadCallback(Napi::Value receiver, Napi::Value function) {
  // Either value may be empty; the error still needs an environment.
  Napi::Env env = function.Env() != nullptr ? function.Env() : receiver.Env();
  if (env == nullptr) {
    throw std::invalid_argument("CrossThreadCallback needs a value bound to an environment");
  }
  if (!receiver.IsEmpty()) {
    napi_valuetype type = receiver.Type();
    if (type != napi_object && type != napi_function) {
      throw Napi::Error::New(env, "Callback receiver must be an object or function");
    }
  }
  if (function.IsEmpty() || function.Type() != napi_function) {
    throw Napi::Error::New(env, "Callback must be a function");
  }
  Napi::FunctionReference functionRef = Napi::Persistent(function.As<Napi::Function>());
  Napi::ObjectReference receiverRef;
  if (!receiver.IsEmpty()) {
    receiverRef = Napi::Persistent(receiver.As<Napi::Object>());
  }
  // Owned by this handle and by the loop side, and freed by the last of them
  // on whichever thread that is (see the header): not a unique_ptr's.
  core = new CrossThreadCallbackCore(std::move(receiverRef), std::move(functionRef));
}

CrossThreadCallback::CrossThreadCallback(CrossThreadCallback&& other) noexcept
    : core(std::exchange(other.core, nullptr)) {}

CrossThreadCallback& CrossThreadCallback::operator=(CrossThreadCallback&& other) noexcept {
  if (this != &other) {
    if (core != nullptr) core->RequestClose();
    core = std::exchange(other.core, nullptr);
  }
  return *this;
}

CrossThreadCallback::~CrossThreadCallback() {
  if (core != nullptr) core->RequestClose();
}

void CrossThreadCallback::call(ArgumentProducer producer) {
  call(std::move(producer), CompletionHandler{});
}

void CrossThreadCallback::call(ArgumentProducer producer, CompletionHandler completion) {
  if (core == nullptr) throw std::runtime_error("Callback called after move");
  core->Enqueue(std::move(producer), std::move(completion));
}

CrossThreadCallbackCore::CrossThreadCallbackCore(Napi::ObjectReference receiverRef,
                                                 Napi::FunctionReference callbackRef)
    : receiver(std::move(receiverRef)), callback(std::move(callbackRef)) {
  Napi::Env env = callback.Env();
  if (receiver.IsEmpty()) {
    receiver = Napi::Persistent(Napi::Object::New(env));
  }
  // The environment's own loop: the default loop on the main thread, the
  // worker's loop in a worker.
  uv_loop_t* loop = nullptr;
  if (napi_get_uv_event_loop(env, &loop) != napi_ok) throw Napi::Error::New(env);
  if (napi_add_async_cleanup_hook(env, OnEnvironmentTeardown, this, &cleanupHook) != napi_ok) {
    throw Napi::Error::New(env);
  }
  int status = uv_async_init(loop, &asyncHandle, OnAsyncSignal);
  if (status != 0) {
    napi_remove_async_cleanup_hook(cleanupHook);
    throw Napi::Error::New(env, std::string("uv_async_init failed: ") + uv_strerror(status));
  }
  // Nothing that can fail comes after the async handle is registered.
  asyncHandle.data = this;
  testhooks::CoreCreated();
}

CrossThreadCallbackCore::~CrossThreadCallbackCore() { testhooks::CoreFreed(); }

void CrossThreadCallbackCore::DropOwner() noexcept {
  // The last owner sees everything the other did before it let go.
  if (owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void CrossThreadCallbackCore::RequestClose() noexcept {
  {
    // A lock that cannot be taken here ends the process (noexcept).
    std::lock_guard<std::mutex> lock(mutex);
    closing = true;
    // A detached loop side closes by itself and must not be signalled.
    if (!detached) uv_async_send(&asyncHandle);
  }
  DropOwner();
}

void CrossThreadCallbackCore::CloseAsyncHandle() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (detached) return;  // closing already
    detached = true;
  }
  uv_close(reinterpret_cast<uv_handle_t*>(&asyncHandle), OnAsyncClosed);
}

// The environment is going away (a worker ending, an Electron reload) while
// the handle may still be installed: drop what can no longer be delivered
// and close on the loop that is still running.
void CrossThreadCallbackCore::OnEnvironmentTeardown(napi_async_cleanup_hook_handle, void* data) {
  auto* core = static_cast<CrossThreadCallbackCore*>(data);
  core->CloseAsyncHandle();
  core->DropQueued();
}

void CrossThreadCallbackCore::OnAsyncClosed(uv_handle_t* handle) {
  auto* core = static_cast<CrossThreadCallbackCore*>(handle->data);
  if (core == nullptr) return;
  core->DropQueued();
  testhooks::AtLoopSideClosed();
  core->callback.Reset();
  core->receiver.Reset();
  // Lets a torn-down environment finish: nothing of it is touched after.
  if (core->cleanupHook != nullptr) {
    napi_remove_async_cleanup_hook(std::exchange(core->cleanupHook, nullptr));
  }
  core->DropOwner();
}

}  // namespace wlanwatch
