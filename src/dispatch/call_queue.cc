// The queue between asking threads and the loop thread, and its delivery.
#include <cstddef>
#include <exception>
#include <utility>

#include "dispatch/cross_thread_callback.h"

namespace wlanwatch {

namespace {
// Deliveries after which the drain lets the loop take a turn.
constexpr std::size_t kDeliveriesPerTurn = 4096;

// An environment that is ending (a worker terminated, or exiting with the
// process) refuses every call into JavaScript before its cleanup hooks run:
// Node-API then reports a pending exception where none is pending.
bool CanRunJavaScript(napi_env env) {
  napi_value undefined = nullptr;
  bool same = false;
  if (napi_get_undefined(env, &undefined) == napi_ok &&
      napi_strict_equals(env, undefined, undefined, &same) == napi_ok) {
    return true;
  }
  bool pending = false;
  return napi_is_exception_pending(env, &pending) == napi_ok && pending;
}
}  // namespace

void CrossThreadCallbackCore::Enqueue(ArgumentProducer producer, CompletionHandler completion) {
  std::lock_guard<std::mutex> lock(mutex);
  // The environment is gone: nothing could ever deliver this call.
  if (detached) return;
  pending.push_back(PendingCall{std::move(producer), std::move(completion)});
  uv_async_send(&asyncHandle);
}

void CrossThreadCallbackCore::OnAsyncSignal(uv_async_t* handle) {
  auto* core = static_cast<CrossThreadCallbackCore*>(handle->data);
  if (core == nullptr) return;
  // Nobody on the loop thread could receive an exception from here.
  try {
    core->Drain();
  } catch (const Napi::Error& e) {
    // Not a fault: the environment is going away and what it cannot deliver
    // now is dropped, as its cleanup hook drops the rest.
    if (!CanRunJavaScript(core->callback.Env())) return;
    // Its message is read from the JavaScript error, which needs a scope of
    // its own now that the delivery's scope has closed.
    napi_handle_scope scope = nullptr;
    napi_open_handle_scope(core->callback.Env(), &scope);
    napi_fatal_error("", NAPI_AUTO_LENGTH, e.Message().c_str(), NAPI_AUTO_LENGTH);
  } catch (const std::exception& e) {
    napi_fatal_error("", NAPI_AUTO_LENGTH, e.what(), NAPI_AUTO_LENGTH);
  } catch (...) {
    napi_fatal_error("", NAPI_AUTO_LENGTH, "ERROR: Unknown exception during async callback",
                     NAPI_AUTO_LENGTH);
  }
}

void CrossThreadCallbackCore::Drain() {
  Napi::Env env = callback.Env();
  // One list for every call, emptied each time: a fresh one would cost an
  // allocation per event on the thread that limits throughput.
  std::vector<napi_value> args;
  for (std::size_t delivered = 0;; ++delivered) {
    if (nextInBatch == batch.size()) {
      // The batch is done: its records go together, with its storage.
      std::vector<PendingCall>().swap(batch);
      nextInBatch = 0;
      std::unique_lock<std::mutex> lock(mutex);
      if (pending.empty()) {
        bool close = closing;
        lock.unlock();
        if (close) CloseAsyncHandle();
        return;
      }
      // Constant time, and leaves the queue without storage.
      batch.swap(pending);
    }
    if (delivered == kDeliveriesPerTurn) {
      // Threads that queue faster than JavaScript runs would otherwise keep
      // the loop here for good, starving timers and I/O. The rest of the
      // batch, then the queue, follow in order on the next turn.
      std::lock_guard<std::mutex> lock(mutex);
      uv_async_send(&asyncHandle);
      return;
    }
    Deliver(env, batch[nextInBatch++], args);
  }
}

void CrossThreadCallbackCore::Deliver(Napi::Env env, PendingCall& record,
                                      std::vector<napi_value>& args) {
  Napi::HandleScope scope(env);
  args.clear();
  if (record.producer) record.producer(env, args);
  Napi::Value result(env, nullptr);
  Napi::Error error;
  try {
    Napi::Object self = receiver.Value();
    result = callback.MakeCallback(self, args);
  } catch (Napi::Error& failure) {
    error = std::move(failure);
  }
  if (record.completion) {
    record.completion(result, error);
  } else if (!error.IsEmpty()) {
    // As for any asynchronous callback that throws: 'uncaughtException'
    // gets the thrown value, or Node's default ends the process. When the
    // process goes on, so does the batch.
    napi_fatal_exception(env, error.Value());
  }
}

}  // namespace wlanwatch
