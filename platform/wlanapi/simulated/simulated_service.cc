#include "simulated_service.h"

#include "callback_slots.h"
#include "standin_service.h"
#include "test_hooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace wlansim {

namespace {
constexpr std::size_t kServiceThreads = 4;

using wlanstandin::Target;

// Returns the number of callback calls made: a registration withdrawn on
// the way is no longer called.
uint64_t CallEach(const std::vector<Target>& targets, const WLAN_NOTIFICATION_DATA* record,
                  uint64_t begin, uint64_t end) {
  uint64_t made = 0;
  for (uint64_t i = begin; i < end; ++i) {
    if (targets[i % targets.size()]->Deliver(record, false)) ++made;
  }
  return made;
}
}  // namespace

SimulatedService& SimulatedService::Instance() {
  static SimulatedService* service = new SimulatedService;  // never freed, see header
  return *service;
}

SimulatedService::SimulatedService() : threads(kServiceThreads) {}

void SimulatedService::Start() {
  std::lock_guard<std::mutex> lock(mutex);
  running = true;
}

bool SimulatedService::Running() {
  std::lock_guard<std::mutex> lock(mutex);
  return running;
}

void SimulatedService::SetOpenResult(DWORD code) {
  std::lock_guard<std::mutex> lock(mutex);
  openResult = code;
}

void SimulatedService::SetRegisterResult(DWORD code) {
  std::lock_guard<std::mutex> lock(mutex);
  registerResult = code;
}

void SimulatedService::SetLocationConsent(bool given) {
  std::lock_guard<std::mutex> lock(mutex);
  locationConsent = given;
}

void SimulatedService::SetHandleLimit(uint32_t limit) {
  std::lock_guard<std::mutex> lock(mutex);
  handleLimit = limit;
}

DWORD SimulatedService::HandleCallResultLocked() const {
  if (!running) return ERROR_SERVICE_NOT_ACTIVE;
  // The client library's RPC to a service that is not there (inferred: not
  // documented for Native Wifi).
  if (stopped) return RPC_S_SERVER_UNAVAILABLE;
  return ERROR_SUCCESS;
}

DWORD SimulatedService::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!running || stopped) return ERROR_SERVICE_NOT_ACTIVE;
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  if (openResult != ERROR_SUCCESS) return openResult;
  if (handleLimit != kNoHandleLimit && table.Clients() >= handleLimit) {
    return ERROR_REMOTE_SESSION_LIMIT_EXCEEDED;
  }
  DWORD result = table.Open(client);
  if (result == ERROR_SUCCESS) *negotiatedVersion = 2;
  return result;
}

DWORD SimulatedService::Register(uintptr_t client, DWORD sources, BOOL ignoreDuplicate,
                                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context,
                                 DWORD* previousSources) {
  bool denied = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    DWORD state = HandleCallResultLocked();
    if (state != ERROR_SUCCESS) return state;
    if (registerResult != ERROR_SUCCESS) return registerResult;
    denied = !locationConsent && (sources & WLAN_NOTIFICATION_SOURCE_MSM) != 0;
  }
  if (denied) return table.Has(client) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
  // Not under the service's lock: unregistering waits for callbacks.
  return table.Register(client, sources, ignoreDuplicate, callback, context, previousSources);
}

DWORD SimulatedService::Close(uintptr_t client) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    DWORD state = HandleCallResultLocked();
    if (state != ERROR_SUCCESS) return state;
  }
  return table.Close(client);
}

uint64_t SimulatedService::Notify(const WLAN_NOTIFICATION_DATA* record, uint64_t count) {
  std::vector<Target> targets = table.Snapshot();
  uint64_t total = count * targets.size();
  if (total == 0) return 0;
  uint64_t parts = std::min<uint64_t>(threads.size(), total);
  std::atomic<uint64_t> made{0};
  std::vector<std::function<void()>> tasks;
  for (uint64_t part = 0; part < parts; ++part) {
    uint64_t begin = total * part / parts;
    uint64_t end = total * (part + 1) / parts;
    tasks.emplace_back([&targets, &made, record, begin, end] {
      made.fetch_add(CallEach(targets, record, begin, end), std::memory_order_relaxed);
    });
  }
  threads.RunAll(std::move(tasks));
  const uint64_t calls = made.load(std::memory_order_relaxed);
  Count(calls);
  return calls;
}

uint64_t SimulatedService::Report(const std::vector<WLAN_NOTIFICATION_DATA>& records) {
  std::lock_guard<std::mutex> serial(reporting);
  return ReportSerialised(records);
}

uint64_t SimulatedService::ReportSerialised(const std::vector<WLAN_NOTIFICATION_DATA>& records,
                                            bool honourSources) {
  std::vector<Target> targets = table.Snapshot();
  if (targets.empty() || records.empty()) return 0;
  uint64_t made = 0;
  std::vector<std::function<void()>> tasks;
  tasks.emplace_back([&] {
    for (const WLAN_NOTIFICATION_DATA& record : records) {
      for (const Target& target : targets) {
        if (target->Deliver(&record, honourSources)) ++made;
      }
    }
  });
  threads.RunAll(std::move(tasks));
  Count(made);
  return made;
}

WlanSimBurstResult SimulatedService::Burst(const WlanSimBurstOptions& options) {
  struct Shared {
    std::vector<Target> targets;
    std::vector<uint32_t> codes;
    uint32_t source = 0;
    uint64_t perThread = 0;
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;    // guarded by mutex
    bool cancelled = false;  // guarded by mutex
  };
  auto shared = std::make_shared<Shared>();
  shared->targets = table.Snapshot();
  shared->codes.assign(options.codes, options.codes + options.codeCount);
  if (shared->codes.empty()) shared->codes.push_back(7);
  shared->source = options.source;
  shared->perThread = options.perThread;
  std::vector<uint64_t> nanos(options.threads, 0);
  std::vector<uint64_t> made(options.threads, 0);

  auto body = [this, shared, interval = std::chrono::nanoseconds(options.intervalNs)](
                  uint64_t* times, uint64_t* spent, uint64_t* madeOut, LiveCount* live) {
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->go.wait(lock, [&] { return shared->started; });
      if (shared->cancelled) {
        Settle(live);
        return;
      }
    }
    auto begin = std::chrono::steady_clock::now();
    const std::size_t codeCount = shared->codes.size();
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = shared->source;
    // Only this thread writes its count, so a plain store publishes it to
    // stats() as the calls are made, without contention.
    uint64_t count = 0;
    for (uint64_t i = 0; i < shared->perThread; ++i) {
      if (interval.count() != 0) std::this_thread::sleep_until(begin + interval * i);
      if (times != nullptr) {
        times[i] = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
      }
      record.NotificationCode = shared->codes[i % codeCount];
      for (const Target& target : shared->targets) {
        if (target->Deliver(&record, false)) live->value.store(++count, std::memory_order_relaxed);
      }
    }
    auto end = std::chrono::steady_clock::now();
    wlanstandin::ReleaseThreadSlot();
    Settle(live);
    if (madeOut != nullptr) *madeOut = count;
    if (spent != nullptr) {
      *spent = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count());
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(options.threads);
  // A thread that cannot be started cancels the burst: those already
  // started are let go without making a call, and joined (or detached),
  // since destroying a joinable thread would end the process.
  auto release = [&](bool cancel) {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->cancelled = cancel;
      shared->started = true;
    }
    shared->go.notify_all();
    for (auto& worker : workers) {
      if (options.background && !cancel) {
        worker.detach();  // they run on by themselves, also while the process ends
      } else {
        worker.join();
      }
    }
  };
  try {
    for (uint32_t t = 0; t < options.threads; ++t) {
      uint64_t* times = options.callTimes == nullptr
                            ? nullptr
                            : options.callTimes + uint64_t{t} * options.perThread;
      LiveCount* live = Track();
      try {
        MaybeFail(FailurePoint::kThreadStart);
        workers.emplace_back(body, times, options.background ? nullptr : &nanos[t],
                             options.background ? nullptr : &made[t], live);
      } catch (...) {
        Settle(live);
        throw;
      }
    }
  } catch (...) {
    release(true);
    return WlanSimBurstResult{0, 0.0, ERROR_NOT_ENOUGH_MEMORY};
  }
  release(false);
  if (options.background) return WlanSimBurstResult{0, 0.0, ERROR_SUCCESS};
  uint64_t calls = 0;
  for (uint64_t n : made) calls += n;
  uint64_t spent = 0;
  for (uint64_t n : nanos) spent += n;
  return WlanSimBurstResult{
      calls, calls == 0 ? 0.0 : static_cast<double>(spent) / static_cast<double>(calls),
      ERROR_SUCCESS};
}

SimulatedService::LiveCount* SimulatedService::Track() {
  std::lock_guard<std::mutex> lock(countMutex);
  liveCounts.emplace_back();
  return &liveCounts.back();
}

void SimulatedService::Settle(LiveCount* live) {
  std::lock_guard<std::mutex> lock(countMutex);
  settledCalls += live->value.load(std::memory_order_relaxed);
  for (auto it = liveCounts.begin(); it != liveCounts.end(); ++it) {
    if (&*it == live) {
      liveCounts.erase(it);
      break;
    }
  }
}

void SimulatedService::Count(uint64_t calls) {
  std::lock_guard<std::mutex> lock(countMutex);
  settledCalls += calls;
}

uint64_t SimulatedService::Callbacks() {
  std::lock_guard<std::mutex> lock(countMutex);
  // Unsigned: a reset may have left settledCalls "negative" by the live
  // counts of then.
  uint64_t total = settledCalls;
  for (const LiveCount& live : liveCounts) total += live.value.load(std::memory_order_relaxed);
  return total;
}

void SimulatedService::ResetCount() {
  std::lock_guard<std::mutex> lock(countMutex);
  // Calls that bursts still running made before the reset stop counting.
  uint64_t live = 0;
  for (const LiveCount& count : liveCounts) live += count.value.load(std::memory_order_relaxed);
  settledCalls = 0 - live;
}

WlanSimStats SimulatedService::Stats() {
  return WlanSimStats{table.Clients(), table.Registrations(), Callbacks()};
}

void SimulatedService::StopSerialised(bool tell) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped) return;
    // From here on no open or registration succeeds.
    stopped = true;
  }
  WLAN_NOTIFICATION_DATA loss{};
  loss.NotificationSource = WLAN_STANDIN_NOTIFICATION_SOURCE_SERVICE;
  loss.NotificationCode = WLAN_STANDIN_SERVICE_STOPPED;
  try {
    if (tell) ReportSerialised({loss}, false);
  } catch (...) {
    // No thread to report on: the handles go all the same, and their
    // clients learn it from their next call.
  }
  // Waits for callbacks in flight, so none of the dropped registrations is
  // called once this returns.
  table.Clear();
}

void SimulatedService::StopService(bool tell) {
  std::lock_guard<std::mutex> serial(reporting);
  StopSerialised(tell);
}

void SimulatedService::StartService() {
  std::lock_guard<std::mutex> lock(mutex);
  stopped = false;
}

void SimulatedService::Reset() {
  std::lock_guard<std::mutex> serial(reporting);
  // A restart: the old handles' clients are told, as by StopService.
  StopSerialised(true);
  {
    std::lock_guard<std::mutex> lock(mutex);
    openResult = ERROR_SUCCESS;
    registerResult = ERROR_SUCCESS;
    locationConsent = true;
    handleLimit = kNoHandleLimit;
    interfaces.Reset();
    stopped = false;
  }
  ResetCount();
}

}  // namespace wlansim
