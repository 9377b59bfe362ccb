// One watcher's end of the shared session: its filter, its duplicate rule
// and its thread-safe function, which carries records to its environment.
#pragma once

#include <napi.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "watch/notification.h"

namespace wlanwatch {

class WatcherSink;

// Records queued for one environment and not yet delivered or dropped
// (settle() in wlan-watch/sim waits for 0).
using PendingCount = std::atomic<int64_t>;

// One queued record, or the news that the session was lost (no
// notification: the call and result that showed it); counted as pending for
// as long as it exists.
struct Delivery {
  Delivery(std::shared_ptr<const Notification> notification, std::shared_ptr<WatcherSink> sink);
  Delivery(const char* lostBy, DWORD lostResult, std::shared_ptr<WatcherSink> sink);
  ~Delivery();
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  std::shared_ptr<const Notification> notification;
  std::shared_ptr<WatcherSink> sink;
  const char* lostBy = nullptr;
  DWORD lostResult = ERROR_SUCCESS;
};

void DeliverRecord(Napi::Env env, Napi::Function deliver, WatcherSink* sink, Delivery* delivery);

using RecordFunction = Napi::TypedThreadSafeFunction<WatcherSink, Delivery, DeliverRecord>;

struct SinkOptions {
  bool ignoreDuplicates = true;
  bool hasInterface = false;
  GUID interfaceGuid{};
};

class WatcherSink : public std::enable_shared_from_this<WatcherSink> {
 public:
  WatcherSink(SinkOptions options, std::shared_ptr<PendingCount> pending);

  // JS thread, before Start: only this interface's notifications.
  void SetInterface(const GUID& guid);

  // JS thread: the thread-safe function, made once the sink is owned by a
  // shared_ptr (it keeps one until its finalizer).
  void Start(Napi::Env env, Napi::Function deliver, bool persistent);

  // Notification thread: applies the filter and the duplicate rule, and
  // queues `record` (null for notifications that are not records).
  void Offer(const WLAN_NOTIFICATION_DATA& data, const std::shared_ptr<const Notification>& record);

  // Any JS thread. Stops offers; true the first time only. Once it
  // returns, no thread is inside the thread-safe function for this sink.
  bool Detach();

  // Any JS thread, when the session is gone (the service dropped it):
  // detaches, and queues the news after the records already queued. The
  // sink has left the session.
  void Lose(const char* call, DWORD result);

  // JS thread of the sink's environment.
  void Close();
  void Ref(Napi::Env env);
  void Unref(Napi::Env env);
  bool Closed() const { return closed; }

  PendingCount& Pending() { return *pending; }

 private:
  bool IsDuplicate(const WLAN_NOTIFICATION_DATA& data);
  static void Finalize(Napi::Env env, std::shared_ptr<WatcherSink>* self, WatcherSink* context);

  SinkOptions options;
  const std::shared_ptr<PendingCount> pending;
  RecordFunction function;
  bool closed = false;  // JS thread only: close() was called, nothing more is delivered

  std::mutex mutex;  // guards what follows, and every call into `function` off the JS thread
  bool attached = false;
  bool hasPrevious = false;
  DWORD previousSource = 0;
  DWORD previousCode = 0;
  GUID previousGuid{};
  std::vector<uint8_t> previousPayload;
};

}  // namespace wlanwatch
