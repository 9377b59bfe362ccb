// The queue between asking threads and the loop thread, and its delivery.
#include <atomic>
#include <cstddef>
#include <exception>
#include <utility>

#include "event_listener/dispatch/cross_thread_callback.h"
#include "napi/can_run_javascript.h"
#include "napi/report_uncaught.h"

namespace wlanwatch {

namespace {
// Deliveries after which the drain lets the loop take a turn.
constexpr std::size_t kDeliveriesPerTurn = 4096;

// Calls queued on any dispatcher of this module and neither delivered nor
// dropped yet.
std::atomic<std::size_t> queuedCalls{0};

// Counts one taken call as done when its delivery ends, also by an exception.
struct DeliveryDone {
  DeliveryDone() = default;
  DeliveryDone(const DeliveryDone&) = delete;
  DeliveryDone& operator=(const DeliveryDone&) = delete;
  ~DeliveryDone() { queuedCalls.fetch_sub(1); }
};

}  // namespace

void CrossThreadCallbackCore::Enqueue(ArgumentProducer producer, CompletionHandler completion) {
  std::lock_guard<std::mutex> lock(mutex);
  // The environment is gone: nothing could ever deliver this call.
  if (detached) return;
  pending.push_back(PendingCall{std::move(producer), std::move(completion)});
  queuedCalls.fetch_add(1);
  uv_async_send(&asyncHandle);
}

void CrossThreadCallbackCore::DropQueued() {
  std::vector<PendingCall> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex);
    dropped.swap(pending);
  }
  // What was taken but not yet delivered goes the same way.
  std::size_t count = dropped.size() + (batch.size() - nextInBatch);
  std::vector<PendingCall>().swap(batch);
  nextInBatch = 0;
  queuedCalls.fetch_sub(count);
}

std::size_t QueuedCalls() noexcept { return queuedCalls.load(); }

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
    DeliveryDone done;
    Deliver(env, batch[nextInBatch++], args);
  }
}

void CrossThreadCallbackCore::Deliver(Napi::Env env, PendingCall& record,
                                      std::vector<napi_value>& args) {
  Napi::HandleScope scope(env);
  args.clear();
  if (record.producer) record.producer(env, args);
  if (!record.completion) {
    CallAndReport(env, args);
    return;
  }
  Napi::Value result(env, nullptr);
  Napi::Error error;
  try {
    Napi::Object self = receiver.Value();
    result = callback.MakeCallback(self, args);
  } catch (Napi::Error& failure) {
    error = std::move(failure);
  }
  record.completion(result, error);
}

// A call without a completion handler that throws goes, as for any
// asynchronous callback, to 'uncaughtException' with the thrown value
// untouched (napi/report_uncaught.h), or Node's default ends the process;
// when the process goes on, so does the batch.
void CrossThreadCallbackCore::CallAndReport(Napi::Env env, std::vector<napi_value>& args) {
  napi_value self = nullptr;
  napi_value function = nullptr;
  napi_value result = nullptr;
  napi_status status = napi_get_reference_value(env, receiver, &self);
  if (status == napi_ok) status = napi_get_reference_value(env, callback, &function);
  if (status == napi_ok) {
    status = napi_make_callback(env, nullptr, self, function, args.size(), args.data(), &result);
  }
  if (status == napi_ok) return;
  // An environment that is ending (kEnding): the call is dropped, as the
  // rest will be.
  if (ReportUncaught(env, TakeFailure(env, "Error in native callback")) != Reported::kRefused) {
    return;
  }
  // Nothing else refuses it: a fault, which ends the process (OnAsyncSignal).
  throw Napi::Error::New(env);
}

}  // namespace wlanwatch
