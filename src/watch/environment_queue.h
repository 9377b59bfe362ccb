// One environment's end of the session (the main thread, a worker, an
// Electron context): a bounded queue that the OS's threads fill, and the
// fan-out of each event to the environment's watchers on its JS thread.
//
// Per notification the OS's thread copies the event into the queue once,
// whatever the number of watchers, and wakes the JS thread only when the
// queue was empty. Past kBound waiting events, events are dropped and
// counted, never waited for: each watcher is told how many it lost
// ('overflow') after the events that came before the loss.
#pragma once

#include <napi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/event/event_time.h"
#include "platform/event/wifi_event.h"
#include "watch/event_batch.h"
#include "watch/kept_chunks.h"
#include "watch/record.h"
#include "watch/watcher.h"

namespace wlanwatch {

class EnvironmentQueue;
void DrainQueue(Napi::Env env, Napi::Function unused, EnvironmentQueue* queue, void* data);
using WakeFunction = Napi::TypedThreadSafeFunction<EnvironmentQueue, void, DrainQueue>;

class EnvironmentQueue {
 public:
  // Events waiting for the JS thread, at most: 65,536, about 4 MB of
  // events (one is 64 bytes on 64-bit targets, its SSID, profile and
  // reason text, where it has them, apart), and as much again while
  // the JS thread delivers the batch it took. That is some 60 ms of a 4-thread burst, or
  // a JS thread busy that long; one busy for longer loses events rather
  // than the process its memory.
  static constexpr std::size_t kBound = 65536;
  // What a watcher's deliver(what, value) is told (the module's
  // `deliveries`): a record, the count dropped, or the session's loss.
  enum Delivery : int { kDeliverRecord, kDeliverOverflow, kDeliverLost };

  // JS thread: the queue of `env`, which leaves the session as `env` ends.
  static std::shared_ptr<EnvironmentQueue> Create(Napi::Env env);

  // OS's threads, with the session's routing lock held (so never after the
  // queue has left the session): `sequence` numbers every event the
  // session routes, in order; `generation` is the session's. An event
  // without a time takes `time`'s, read only if the event is kept.
  void Push(const wifi::Event& event, uint64_t generation, uint64_t sequence, wifi::TimeOnce& time);
  // The same, taking the event. Inline: once per notification.
  void Push(wifi::Event&& event, uint64_t generation, uint64_t sequence, wifi::TimeOnce& time) {
    if (Admits(sequence)) Keep(std::move(event), generation, sequence, time);
  }
  // Any thread, with the same lock held: the watchers of `generation` (and
  // older) are told that its session is gone, after the events before.
  void Lose(uint64_t generation, const char* call, uint32_t result);

  // JS thread. Start: the watcher takes every event from now on (and hears
  // of a loss of its session, also one found before this call). Stop: it
  // takes none any more; its share of the loop goes.
  void Start(const std::shared_ptr<Watcher>& watcher);
  void Stop(Watcher* watcher);
  void Ref(Watcher* watcher);
  void Unref(Watcher* watcher);

  // JS thread: events queued and not yet delivered, and losses not yet
  // told (settle() in wlan-watch/sim waits for 0).
  int64_t Pending();
  // Events dropped so far, past the bound.
  uint64_t Dropped();
#ifdef WLAN_WATCH_TEST_HOOKS
  // Tests: chunks kept for the next pushes.
  std::size_t SpareChunks();
#endif

 private:
  // With the routing lock held: whether the bound leaves room for the
  // event numbered `sequence` (if not, it is counted as dropped).
  bool Admits(uint64_t sequence) {
    lastSequence = sequence;
    if (filling.size() < kBound) return true;
    ++dropped;
    return false;
  }
  void Keep(wifi::Event&& event, uint64_t generation, uint64_t sequence, wifi::TimeOnce& time) {
    wifi::Event& queued = filling.Push(std::move(event), generation, sequence, spare);
    if (queued.time == 0) queued.time = time.Get();
    if (!scheduled) Schedule();
  }
  // The first event or loss since the last take asks the JS thread to drain.
  void Schedule();

  friend void DrainQueue(Napi::Env env, Napi::Function unused, EnvironmentQueue* queue, void* data);
  struct Lost {
    uint64_t generation = 0;  // 0: none
    const char* call = nullptr;
    uint32_t result = 0;
  };

  EnvironmentQueue();
  void Drain(Napi::Env env);
  // The delivered batch's chunks: as many kept as its stretch calls for.
  void Recycle();
  void Continue(Napi::Env env);
  void Call(Napi::Env env, Watcher& watcher, napi_value what, napi_value value);
  static void Finalize(Napi::Env env, std::shared_ptr<EnvironmentQueue>* self,
                       EnvironmentQueue* queue);

  WakeFunction wake;

  // What the OS's threads and the JS thread share, under the session's
  // routing lock.
  std::mutex& mutex;
  EventBatch filling;
  ChunkList spare;            // chunks for the next pushes, kept after each batch
  bool scheduled = false;     // a drain is asked for and has not yet taken `filling`
  uint64_t lastSequence = 0;  // of the last event queued or dropped
  uint64_t dropped = 0;
  Lost lost;

  // JS thread only.
  napi_env jsEnv = nullptr;
  Napi::FunctionReference setImmediate;
  Napi::FunctionReference continueDrain;
  bool continuing = false;  // continueDrain is queued with setImmediate
  std::unique_ptr<RecordStrings> strings;
  EventBatch draining;        // the batch taken, delivered from its front on
  ChunkList done;             // chunks it has delivered
  KeptChunks kept;            // how many of them the next pushes may have
  uint64_t batchDropped = 0;  // `dropped` when the batch was taken
  Lost batchLost;
  std::vector<std::shared_ptr<Watcher>> watchers;
  std::size_t refs = 0;
  bool ended = false;
};

}  // namespace wlanwatch
