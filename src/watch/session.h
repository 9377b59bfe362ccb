// The process's one session with the system's Wi-Fi service, shared by
// every watcher in every environment: opened with the first watcher, closed
// after the last. It routes each event of the open source to the queues of
// the environments that have watchers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event/event_source.h"

namespace wlanwatch {

class EnvironmentQueue;

// Why a watcher could not start: the call that failed and its result.
using StartFailure = wifi::OpenFailure;

struct Joined {
  StartFailure failure;     // call null: joined
  uint64_t generation = 0;  // the session joined
};

class Session {
 public:
  // Never destroyed: notification threads may call in while the process
  // ends, after static destructors ran.
  static Session& Instance();

  // JS threads: one more watcher of `queue` in the session, opened for the
  // first, with no system call on an open one. Joining an open session asks
  // for its source's probe, on the prober's thread: a session that the
  // service dropped is lost there for all its watchers, this one too, and
  // the next Join opens a new one.
  Joined Join(const std::shared_ptr<EnvironmentQueue>& queue);
  // JS threads: one watcher of `queue` fewer, if `generation` is still the
  // session; the session closes after the last one, with no lock held.
  void Leave(EnvironmentQueue* queue, uint64_t generation);
  // The environment ends: all its watchers go.
  void LeaveAll(EnvironmentQueue* queue);

  // JS threads, while joined to `generation`: the adapter of that name,
  // from what the source keeps (no system call).
  std::shared_ptr<const wifi::Adapter> FindByName(const std::string& name, bool ignoreCase,
                                                  uint64_t generation);
  // JS threads: what the open session is denied ("location"), or null.
  const char* Withheld();
  // JS threads: why the open session has no radio records, once per
  // process (the first caller that finds them missing is told, no later
  // one); `call` null otherwise.
  wifi::OpenFailure TakeRadioUnavailable();
#ifdef WLAN_WATCH_TEST_HOOKS
  // Tests: any open session's radio records are missing, as if its source
  // said so with `result` (an errno), 0 for its own word again.
  void SetRadioMissing(uint32_t result);
#endif

  // The lock events are routed under: the environments' queues fill under
  // it, and their JS threads take what was queued under it, so that a push
  // takes no lock of its own.
  std::mutex& RoutingLock() { return routing; }

  // At unload: later events are dropped on arrival.
  void Unload() { unloaded.store(true, std::memory_order_release); }

 private:
  // The sink of one opened source: its events and its loss, told apart
  // from those of an earlier source by `generation`.
  class Route : public wifi::EventSink {
   public:
    Route(Session& session, uint64_t generation) : session(session), generation(generation) {}
    void OnEvent(const wifi::Event& event) override;
    void TakeEvent(wifi::Event&& event) override;
    void OnLost(const char* call, uint32_t result) override;
    // The routing lock: a source decodes under it, so that a notification
    // takes one lock on the backend's thread.
    std::mutex* DeliveryLock() override { return &session.routing; }
    void TakeEventLocked(wifi::Event&& event) override;
    void OnLostLocked(const char* call, uint32_t result) override;

   private:
    Session& session;  // the one instance, which outlives its routes
    const uint64_t generation;
  };
  struct Opened {
    std::unique_ptr<Route> route;  // outlives the source
    std::unique_ptr<wifi::EventSource> source;
    void Close();
  };

  Session() = default;
  // By value: the last queue takes it, the others copy it.
  void Deliver(uint64_t generation, wifi::Event event);
  // The same, with `routing` held.
  void DeliverLocked(uint64_t generation, wifi::Event&& event);
  // Off the JS threads (the backend's, the prober's): `generation` is
  // gone; its watchers are told now, and the next Join closes it.
  void LoseElsewhere(uint64_t generation, const char* call, uint32_t result);
  // The same, with `routing` held.
  void LoseElsewhereLocked(uint64_t generation, const char* call, uint32_t result);
  // With `lifecycle` held: the prober's thread is running (false: it cannot
  // be started), and the open `generation` is to be probed there.
  bool StartProber();
  void AskProbe(uint64_t generation);
  // The prober's thread: each probe asked for, of the session still open.
  void Probe();
  // The session's loss: with `lifecycle` held. Returns what to close.
  Opened LoseLocked(const char* call, uint32_t result);
  Opened LeaveLocked(EnvironmentQueue* queue, std::size_t count);

  std::atomic<bool> unloaded{false};

  // Opening, joining and leaving; JS threads only, and never held across
  // closing a source (which waits for the backend's callbacks in flight).
  std::mutex lifecycle;
  Opened open;
  uint64_t generations = 0;
  bool radioToldMissing = false;  // guarded by lifecycle
#ifdef WLAN_WATCH_TEST_HOOKS
  uint32_t radioMissing = 0;  // guarded by lifecycle
#endif
  struct Member {
    std::shared_ptr<EnvironmentQueue> queue;
    std::size_t watchers = 0;
  };
  std::map<EnvironmentQueue*, Member> members;

  // Routing, on the backend's threads: checking that an event is the open
  // session's and queueing it for each environment are one step, so that an
  // old source's late callback reaches no newer watcher.
  std::mutex routing;
  uint64_t current = 0;        // the generation of the open session; 0: none
  bool lostByBackend = false;  // lost off the JS threads, not yet closed
  uint64_t sequence = 0;
  std::vector<EnvironmentQueue*> routes;  // members' queues, kept alive by `members`

  // Held by the prober across a probe, and by every Close: a source is
  // never closed, or destroyed, under its probe. Taken before `lifecycle`.
  std::mutex probing;
  // The probe asked for: the generation, 0 for none. A leaf lock.
  std::mutex probeMutex;
  std::condition_variable probeAsked;
  uint64_t probeWanted = 0;    // guarded by probeMutex
  bool proberStarted = false;  // guarded by lifecycle
};

}  // namespace wlanwatch
