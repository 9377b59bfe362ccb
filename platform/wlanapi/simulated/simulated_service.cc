#include "simulated_service.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace wlansim {

namespace {
constexpr std::size_t kServiceThreads = 4;

void CallEach(const std::vector<Registration>& targets, const WLAN_NOTIFICATION_DATA* record,
              uint64_t begin, uint64_t end) {
  // Each call gets its own copy, as the real service hands out records it
  // owns only for the duration of the call.
  for (uint64_t i = begin; i < end; ++i) {
    const Registration& target = targets[i % targets.size()];
    if (record == nullptr) {
      target.callback(nullptr, target.context);
    } else {
      WLAN_NOTIFICATION_DATA copy = *record;
      target.callback(&copy, target.context);
    }
  }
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

DWORD SimulatedService::Open(DWORD* negotiatedVersion, uintptr_t* client) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!running) return ERROR_SERVICE_NOT_ACTIVE;
  if (negotiatedVersion == nullptr || client == nullptr) return ERROR_INVALID_PARAMETER;
  if (openResult != ERROR_SUCCESS) return openResult;
  uintptr_t id = nextHandle++;
  handles.insert(id);
  *negotiatedVersion = 2;
  *client = id;
  return ERROR_SUCCESS;
}

DWORD SimulatedService::Register(uintptr_t client, DWORD sources,
                                 WLAN_NOTIFICATION_CALLBACK callback, PVOID context,
                                 DWORD* previousSources) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!running) return ERROR_SERVICE_NOT_ACTIVE;
  if (registerResult != ERROR_SUCCESS) return registerResult;
  if (handles.count(client) == 0) return ERROR_INVALID_HANDLE;
  auto existing = registrations.find(client);
  if (previousSources != nullptr) {
    *previousSources = existing == registrations.end() ? 0 : existing->second.sources;
  }
  if (sources == WLAN_NOTIFICATION_SOURCE_NONE) {
    if (existing != registrations.end()) registrations.erase(existing);
    return ERROR_SUCCESS;
  }
  if (callback == nullptr) return ERROR_INVALID_PARAMETER;
  registrations[client] = Registration{callback, context, sources};
  return ERROR_SUCCESS;
}

std::vector<Registration> SimulatedService::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<Registration> targets;
  targets.reserve(registrations.size());
  for (const auto& entry : registrations) targets.push_back(entry.second);
  return targets;
}

uint64_t SimulatedService::Notify(const WLAN_NOTIFICATION_DATA* record, uint64_t count) {
  std::vector<Registration> targets = Snapshot();
  uint64_t total = count * targets.size();
  if (total == 0) return 0;
  uint64_t parts = std::min<uint64_t>(threads.size(), total);
  std::vector<std::function<void()>> tasks;
  for (uint64_t part = 0; part < parts; ++part) {
    uint64_t begin = total * part / parts;
    uint64_t end = total * (part + 1) / parts;
    tasks.emplace_back([&targets, record, begin, end] { CallEach(targets, record, begin, end); });
  }
  threads.RunAll(std::move(tasks));
  callbacks.fetch_add(total, std::memory_order_relaxed);
  return total;
}

WlanSimBurstResult SimulatedService::Burst(const WlanSimBurstOptions& options) {
  struct Shared {
    std::vector<Registration> targets;
    std::vector<uint32_t> codes;
    uint32_t source;
    uint64_t perThread;
    std::mutex mutex;
    std::condition_variable go;
    bool started = false;
  };
  auto shared = std::make_shared<Shared>();
  shared->targets = Snapshot();
  shared->codes.assign(options.codes, options.codes + options.codeCount);
  if (shared->codes.empty()) shared->codes.push_back(7);
  shared->source = options.source;
  shared->perThread = options.perThread;
  std::vector<uint64_t> nanos(options.threads, 0);

  auto body = [this, shared, interval = std::chrono::nanoseconds(options.intervalNs)](
                  uint64_t* times, uint64_t* spent) {
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      shared->go.wait(lock, [&] { return shared->started; });
    }
    auto begin = std::chrono::steady_clock::now();
    const std::size_t codeCount = shared->codes.size();
    WLAN_NOTIFICATION_DATA record{};
    record.NotificationSource = shared->source;
    for (uint64_t i = 0; i < shared->perThread; ++i) {
      if (interval.count() != 0) std::this_thread::sleep_until(begin + interval * i);
      if (times != nullptr) {
        times[i] = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
      }
      record.NotificationCode = shared->codes[i % codeCount];
      for (const Registration& target : shared->targets) {
        WLAN_NOTIFICATION_DATA copy = record;
        target.callback(&copy, target.context);
      }
    }
    auto end = std::chrono::steady_clock::now();
    callbacks.fetch_add(shared->perThread * shared->targets.size(), std::memory_order_relaxed);
    if (spent != nullptr) {
      *spent = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count());
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(options.threads);
  for (uint32_t t = 0; t < options.threads; ++t) {
    uint64_t* times = options.callTimes == nullptr
                          ? nullptr
                          : options.callTimes + uint64_t{t} * options.perThread;
    workers.emplace_back(body, times, options.background ? nullptr : &nanos[t]);
  }
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->started = true;
  }
  shared->go.notify_all();
  if (options.background) {
    // They run on by themselves, also while the process ends.
    for (auto& worker : workers) worker.detach();
    return WlanSimBurstResult{0, 0.0};
  }
  for (auto& worker : workers) worker.join();
  uint64_t calls = uint64_t{options.threads} * options.perThread * shared->targets.size();
  uint64_t spent = 0;
  for (uint64_t n : nanos) spent += n;
  return WlanSimBurstResult{
      calls, calls == 0 ? 0.0 : static_cast<double>(spent) / static_cast<double>(calls)};
}

WlanSimStats SimulatedService::Stats() {
  std::lock_guard<std::mutex> lock(mutex);
  return WlanSimStats{handles.size(), registrations.size(),
                      callbacks.load(std::memory_order_relaxed)};
}

void SimulatedService::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  openResult = ERROR_SUCCESS;
  registerResult = ERROR_SUCCESS;
  handles.clear();
  registrations.clear();
  callbacks.store(0, std::memory_order_relaxed);
}

}  // namespace wlansim
