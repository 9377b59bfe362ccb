#include "watch/watcher_sink.h"

#include <cstring>
#include <utility>

#include "watch/record.h"
#include "watch/session.h"
#include "watch/text.h"

namespace wlanwatch {

Delivery::Delivery(std::shared_ptr<const Notification> notification,
                   std::shared_ptr<WatcherSink> sink)
    : notification(std::move(notification)), sink(std::move(sink)) {
  this->sink->Pending().fetch_add(1, std::memory_order_relaxed);
}

Delivery::~Delivery() { sink->Pending().fetch_sub(1, std::memory_order_relaxed); }

void DeliverRecord(Napi::Env env, Napi::Function deliver, WatcherSink* sink, Delivery* delivery) {
  std::unique_ptr<Delivery> owned(delivery);
  // A null environment: the function is going away with its queue.
  if (env == nullptr || deliver.IsEmpty() || sink->Closed()) return;
  Napi::HandleScope scope(env);
  try {
    deliver.Call(RecordArguments(env, *owned->notification));
  } catch (const Napi::Error& error) {
    // A listener threw: an uncaught exception, as for any event source in
    // core, not the deprecated swallowing of a callback's exception.
    napi_fatal_exception(env, error.Value());
  }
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
  if (options.hasInterface && !SameGuid(options.interfaceGuid, data.InterfaceGuid)) return;
  if (options.ignoreDuplicates && IsDuplicate(data)) return;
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
