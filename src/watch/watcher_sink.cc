#include "watch/watcher_sink.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "napi/can_run_javascript.h"
#include "watch/record.h"
#include "watch/session.h"
#include "watch/text.h"

namespace wlanwatch {

Delivery::Delivery(std::shared_ptr<const Notification> notification,
                   std::shared_ptr<WatcherSink> sink)
    : notification(std::move(notification)), sink(std::move(sink)) {
  this->sink->Pending().fetch_add(1, std::memory_order_relaxed);
}

Delivery::Delivery(const char* lostBy, DWORD lostResult, std::shared_ptr<WatcherSink> sink)
    : sink(std::move(sink)), lostBy(lostBy), lostResult(lostResult) {
  this->sink->Pending().fetch_add(1, std::memory_order_relaxed);
}

Delivery::~Delivery() { sink->Pending().fetch_sub(1, std::memory_order_relaxed); }

namespace {

// What a failed call left pending, taken out of the environment as it is:
// a Napi::Error built from it would run JavaScript on it (a Proxy's traps,
// which may throw in turn and leave that pending instead). Null when
// nothing is pending.
napi_value TakeException(napi_env env) {
  bool pending = false;
  napi_value thrown = nullptr;
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return nullptr;
  if (napi_get_and_clear_last_exception(env, &thrown) != napi_ok) return nullptr;
  return thrown;
}

// A listener threw, or the record could not be built: an uncaught
// exception with the thrown value itself, as for any event source in core
// (not the deprecated swallowing of a callback's exception). The process
// then ends by Node's default, or goes on with the rest of the queue.
void ReportUncaught(napi_env env, napi_value thrown) {
  if (thrown == nullptr) {
    // A failure without an exception: Node-API's own message for it.
    const napi_extended_error_info* info = nullptr;
    const char* message = "wlan-watch/watch: delivering a record failed";
    if (napi_get_last_error_info(env, &info) == napi_ok && info->error_message != nullptr) {
      message = info->error_message;
    }
    // An environment that is ending: the record is dropped, as the rest will be.
    if (!CanRunJavaScript(env)) return;
    napi_value text = nullptr;
    if (napi_create_string_utf8(env, message, NAPI_AUTO_LENGTH, &text) != napi_ok ||
        napi_create_error(env, nullptr, text, &thrown) != napi_ok) {
      thrown = nullptr;
    }
  }
  if (thrown != nullptr && napi_fatal_exception(env, thrown) == napi_ok) return;
  if (!CanRunJavaScript(env)) return;
  // Nothing else would take it: a fault, never a silent loss.
  napi_fatal_error("wlan-watch/watch", NAPI_AUTO_LENGTH,
                   "a listener's exception could not be reported", NAPI_AUTO_LENGTH);
}

}  // namespace

void DeliverRecord(Napi::Env env, Napi::Function deliver, WatcherSink* sink, Delivery* delivery) {
  std::unique_ptr<Delivery> owned(delivery);
  // A null environment: the function is going away with its queue.
  if (env == nullptr || deliver.IsEmpty() || sink->Closed()) return;
  Napi::HandleScope scope(env);
  std::vector<napi_value> args;
  try {
    args = owned->notification ? RecordArguments(env, *owned->notification)
                               : LostArguments(env, owned->lostBy, owned->lostResult);
  } catch (const Napi::Error& error) {
    // Node-addon-api took the exception out of the environment; it is an
    // Error of Node-API's own, so reading it runs no listener's code.
    napi_value thrown = nullptr;
    try {
      thrown = error.Value();
    } catch (const Napi::Error&) {
      thrown = TakeException(env);
    }
    ReportUncaught(env, thrown);
    return;
  } catch (const std::bad_alloc&) {
    ReportUncaught(env, nullptr);
    return;
  }
  napi_value result = nullptr;
  napi_value receiver = nullptr;
  napi_status status = napi_get_undefined(env, &receiver);
  if (status == napi_ok) {
    status = napi_call_function(env, receiver, deliver, args.size(), args.data(), &result);
  }
  if (status != napi_ok) ReportUncaught(env, TakeException(env));
}

WatcherSink::WatcherSink(SinkOptions options, std::shared_ptr<PendingCount> pending)
    : options(options), pending(std::move(pending)) {}

void WatcherSink::SetInterface(const GUID& guid) {
  std::lock_guard<std::mutex> lock(mutex);
  options.hasInterface = true;
  options.interfaceGuid = guid;
}

void WatcherSink::Start(Napi::Env env, Napi::Function deliver, bool persistent) {
  // The function owns a reference to this sink until it is finalized, on
  // the JS thread, after its last call; deleted by Finalize.
  auto self = std::make_unique<std::shared_ptr<WatcherSink>>(shared_from_this());
  function =
      RecordFunction::New(env, deliver, "wlan-watch/watch", 0, 1, this, Finalize, self.get());
  static_cast<void>(self.release());  // Finalize deletes it
  if (!persistent) function.Unref(env);
  std::lock_guard<std::mutex> lock(mutex);
  attached = true;
}

void WatcherSink::Finalize(Napi::Env /*env*/, std::shared_ptr<WatcherSink>* self,
                           WatcherSink* /*context*/) {
  std::unique_ptr<std::shared_ptr<WatcherSink>> owned(self);
  // The environment is ending (a worker's end) or close() released it:
  // either way the sink leaves the session here, on its own JS thread.
  if ((*owned)->Detach()) Session::Instance().Leave(owned->get());
}

bool WatcherSink::IsDuplicate(const WLAN_NOTIFICATION_DATA& data) {
  const auto* payload = static_cast<const uint8_t*>(data.pData);
  std::size_t size = payload == nullptr ? 0 : data.dwDataSize;
  bool same = hasPrevious && size > 0 && previousSource == data.NotificationSource &&
              previousCode == data.NotificationCode && SameGuid(previousGuid, data.InterfaceGuid) &&
              previousPayload.size() == size &&
              std::memcmp(previousPayload.data(), payload, size) == 0;
  hasPrevious = true;
  previousSource = data.NotificationSource;
  previousCode = data.NotificationCode;
  previousGuid = data.InterfaceGuid;
  previousPayload.assign(payload, payload + size);
  return same;
}

void WatcherSink::Offer(const WLAN_NOTIFICATION_DATA& data,
                        const std::shared_ptr<const Notification>& record) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!attached) return;
  // The duplicate rule first, over every adapter's notifications, as
  // Windows applies it to the one registration; then the filter.
  if (options.ignoreDuplicates && IsDuplicate(data)) return;
  if (options.hasInterface && !SameGuid(options.interfaceGuid, data.InterfaceGuid)) return;
  if (!record) return;
  // Crosses to the JS thread; DeliverRecord deletes it, or the queue's
  // end does (env null), or this frame when the function is closing.
  auto* delivery = new Delivery(record, shared_from_this());
  if (function.NonBlockingCall(delivery) != napi_ok) delete delivery;
}

bool WatcherSink::Detach() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!attached) return false;
  attached = false;
  return true;
}

void WatcherSink::Lose(const char* call, DWORD result) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!attached) return;
  attached = false;
  // As for a record (Offer); the watcher closes itself once it has it.
  auto* delivery = new Delivery(call, result, shared_from_this());
  if (function.NonBlockingCall(delivery) != napi_ok) delete delivery;
}

void WatcherSink::Close() {
  if (closed) return;
  closed = true;
  if (Detach()) Session::Instance().Leave(this);
  // Queued records are dropped; the finalizer follows on a later turn.
  function.Abort();
}

void WatcherSink::Ref(Napi::Env env) {
  if (!closed) function.Ref(env);
}

void WatcherSink::Unref(Napi::Env env) {
  if (!closed) function.Unref(env);
}

}  // namespace wlanwatch
