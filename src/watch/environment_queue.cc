#include "watch/environment_queue.h"

#include <algorithm>
#include <utility>

#include "napi/report_uncaught.h"
#include "watch/record.h"
#include "watch/session.h"

namespace wlanwatch {

namespace {
// Chunks kept for the next pushes after a batch: at least 16 (4,096
// events), at most a full queue's, and as many as the largest batch of
// the last 64 used (kept_chunks.h).
constexpr std::size_t kLeastKept = 16;
constexpr std::size_t kMostKept =
    (EnvironmentQueue::kBound + EventChunk::kEvents - 1) / EventChunk::kEvents + 1;
constexpr std::size_t kStretch = 64;
// Events delivered per turn of the loop, as Node-API's thread-safe functions do.
constexpr std::size_t kPerTurn = 1000;
}  // namespace

EnvironmentQueue::EnvironmentQueue()
    : mutex(Session::Instance().RoutingLock()), kept(kLeastKept, kMostKept, kStretch) {}

std::shared_ptr<EnvironmentQueue> EnvironmentQueue::Create(Napi::Env env) {
  std::shared_ptr<EnvironmentQueue> queue(new EnvironmentQueue);
  queue->jsEnv = env;
  // The function keeps a share of the queue until its finalizer, which
  // runs on this JS thread when the environment ends.
  auto self = std::make_unique<std::shared_ptr<EnvironmentQueue>>(queue);
  queue->wake = WakeFunction::New(env, "wlan-watch/watch", 0, 1, queue.get(), Finalize, self.get());
  static_cast<void>(self.release());  // Finalize deletes it
  // Only ref'd watchers keep the loop.
  queue->wake.Unref(env);
  // A batch longer than a turn's share goes on in a later turn of the loop:
  // a call of the function queued from its own callback would run in the
  // same turn, as Node-API empties its queue a thousand calls at a time.
  queue->setImmediate = Napi::Persistent(env.Global().Get("setImmediate").As<Napi::Function>());
  queue->continueDrain = Napi::Persistent(Napi::Function::New(
      env,
      [](const Napi::CallbackInfo& info) {
        auto* self = static_cast<EnvironmentQueue*>(info.Data());
        self->continuing = false;
        if (!self->ended) self->Drain(info.Env());
      },
      "wlan-watch/watch", queue.get()));
  queue->strings = std::make_unique<RecordStrings>(env);
  return queue;
}

void EnvironmentQueue::Finalize(Napi::Env /*env*/, std::shared_ptr<EnvironmentQueue>* self,
                                EnvironmentQueue* queue) {
  std::unique_ptr<std::shared_ptr<EnvironmentQueue>> owned(self);
  queue->ended = true;
  // Out of the session first: no OS thread calls the function after this.
  Session::Instance().LeaveAll(queue);
  for (const auto& watcher : queue->watchers) {
    watcher->closed = true;
    watcher->member = false;
  }
  queue->watchers.clear();
  queue->setImmediate.Reset();
  queue->continueDrain.Reset();
  queue->strings.reset();
}

void EnvironmentQueue::Continue(Napi::Env env) {
  try {
    setImmediate.Call(env.Undefined(), {continueDrain.Value()});
    continuing = true;
  } catch (const Napi::Error&) {
    // An environment that is ending: what is left goes with it.
  }
}

void EnvironmentQueue::Push(const wifi::Event& event, uint64_t generation, uint64_t sequence,
                            wifi::TimeOnce& time) {
  // Copied only once it is kept.
  if (Admits(sequence)) Keep(wifi::Event(event), generation, sequence, time);
}

void EnvironmentQueue::Schedule() {
  scheduled = true;
  wake.NonBlockingCall();
}

void EnvironmentQueue::Lose(uint64_t generation, const char* call, uint32_t result) {
  if (generation <= lost.generation) return;
  lost = {generation, call, result};
  if (!scheduled) Schedule();
}

void EnvironmentQueue::Start(const std::shared_ptr<Watcher>& watcher) {
  bool wasLost = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    watcher->startSequence = lastSequence;
    watcher->droppedSeen = dropped;
    // Its session was lost between joining and now (another environment
    // found it so): it hears of it, as the others do.
    wasLost = watcher->generation <= lost.generation;
    if (wasLost && !scheduled) {
      scheduled = true;
    } else {
      wasLost = false;
    }
  }
  watcher->started = true;
  watchers.push_back(watcher);
  if (watcher->options.persistent) Ref(watcher.get());
  if (wasLost) wake.NonBlockingCall();
}

void EnvironmentQueue::Stop(Watcher* watcher) {
  if (watcher->closed) return;
  Unref(watcher);
  watcher->closed = true;
  auto found =
      std::find_if(watchers.begin(), watchers.end(),
                   [watcher](const std::shared_ptr<Watcher>& w) { return w.get() == watcher; });
  if (found != watchers.end()) watchers.erase(found);
}

void EnvironmentQueue::Ref(Watcher* watcher) {
  if (watcher->closed || watcher->refed || ended) return;
  watcher->refed = true;
  if (refs++ == 0) wake.Ref(Napi::Env(jsEnv));
}

void EnvironmentQueue::Unref(Watcher* watcher) {
  if (!watcher->refed) return;
  watcher->refed = false;
  if (--refs == 0 && !ended) wake.Unref(Napi::Env(jsEnv));
}

int64_t EnvironmentQueue::Pending() {
  int64_t count = 0;
  uint64_t lostGeneration = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    count = static_cast<int64_t>(filling.size() + draining.size());
    lostGeneration = lost.generation;
  }
  for (const auto& watcher : watchers) {
    if (!watcher->toldLost && watcher->generation <= lostGeneration) ++count;
  }
  return count;
}

uint64_t EnvironmentQueue::Dropped() {
  std::lock_guard<std::mutex> lock(mutex);
  return dropped;
}

#ifdef WLAN_WATCH_TEST_HOOKS
std::size_t EnvironmentQueue::SpareChunks() {
  std::lock_guard<std::mutex> lock(mutex);
  return spare.size();
}
#endif

void DrainQueue(Napi::Env env, Napi::Function /*unused*/, EnvironmentQueue* queue, void* /*data*/) {
  // A null environment: the function is going away with its queue.
  // A turn's share is already asked for: it takes what woke us. Draining
  // here as well would be a second chain of turns, and under a steady
  // flood one more with each batch, each delivering its thousand a turn.
  if (env == nullptr || queue->ended || queue->continuing) return;
  queue->Drain(env);
}

void EnvironmentQueue::Call(Napi::Env env, Watcher& watcher, napi_value what, napi_value value) {
  napi_value args[2] = {what, value};
  napi_value receiver = nullptr;
  napi_value result = nullptr;
  napi_status status = napi_get_undefined(env, &receiver);
  if (status == napi_ok) {
    status = napi_call_function(env, receiver, watcher.deliver.Value(), 2, args, &result);
  }
  if (status == napi_ok) return;
  if (ReportUncaught(env, TakeFailure(env, "wlan-watch/watch: delivering a record failed")) ==
      Reported::kRefused) {
    napi_fatal_error("wlan-watch/watch", NAPI_AUTO_LENGTH,
                     "a listener's exception could not be reported", NAPI_AUTO_LENGTH);
  }
}

void EnvironmentQueue::Recycle() {
  // At once, not at the next batch's take: a burst that follows this one
  // (while the JS thread is busy) finds them.
  std::size_t keep = kept.Delivered(done.size());
  {
    std::lock_guard<std::mutex> lock(mutex);
    spare.Splice(done, keep);
    spare.Spill(keep, done);
  }
  done.Clear();  // the chunks not kept, freed with no lock held
}

void EnvironmentQueue::Drain(Napi::Env env) {
  if (draining.empty()) {
    // The next batch is what the OS's threads queued since the last.
    std::lock_guard<std::mutex> lock(mutex);
    draining.Swap(filling);
    scheduled = false;
    batchDropped = dropped;
    batchLost = lost;
  }
  // The watchers as they are now: one started by a listener takes only
  // later events (its start sequence says so), one closed is skipped.
  std::vector<std::shared_ptr<Watcher>> audience = watchers;
  napi_value recordKind = Napi::Number::New(env, kDeliverRecord);
  // A turn's share, as Node-API's own queue delivers: the loop's other
  // work (timers, messages, I/O) runs between turns.
  for (std::size_t turn = 0; turn < kPerTurn && !draining.empty(); ++turn) {
    const wifi::Event& event = draining.Front();
    uint64_t generation = draining.FrontGeneration();
    uint64_t sequence = draining.FrontSequence();
    for (const auto& watcher : audience) {
      if (watcher->closed || watcher->generation != generation ||
          !watcher->Takes(event, sequence)) {
        continue;
      }
      Napi::HandleScope scope(env);
      napi_value built = BuildRecord(env, *strings, event);
      if (built == nullptr) {
        if (ReportUncaught(env, TakeFailure(env, "wlan-watch/watch: building a record failed")) ==
            Reported::kEnding) {
          return;
        }
        continue;
      }
      Call(env, *watcher, recordKind, built);
    }
    draining.Pop(done);
  }
  if (!draining.empty()) {
    Continue(env);
    return;
  }
  Recycle();
  // What was dropped came after every event of the batch.
  for (const auto& watcher : audience) {
    if (watcher->closed || batchDropped <= watcher->droppedSeen) continue;
    uint64_t count = batchDropped - watcher->droppedSeen;
    watcher->droppedSeen = batchDropped;
    Napi::HandleScope scope(env);
    Call(env, *watcher, Napi::Number::New(env, kDeliverOverflow),
         Napi::Number::New(env, static_cast<double>(count)));
  }
  if (batchLost.generation != 0) {
    for (const auto& watcher : audience) {
      if (watcher->closed || watcher->toldLost || watcher->generation > batchLost.generation) {
        continue;
      }
      watcher->toldLost = true;
      // It has left the session with the session itself.
      watcher->member = false;
      Napi::HandleScope scope(env);
      Napi::Object value = Napi::Object::New(env);
      value.Set("call", Napi::String::New(env, batchLost.call));
      value.Set("result", Napi::Number::New(env, batchLost.result));
      Call(env, *watcher, Napi::Number::New(env, kDeliverLost), value);
    }
  }
  // More came meanwhile, or a loss: the next batch follows on a later turn
  // (an extra call finds nothing and returns).
  bool more = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    more = !filling.empty() || lost.generation != batchLost.generation;
  }
  if (more) Continue(env);
}

}  // namespace wlanwatch
