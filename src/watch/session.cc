#include "watch/session.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/event/event_time.h"
#include "watch/environment_queue.h"
#include "watch/system_source.h"

namespace wlanwatch {

namespace {

// At unload (process end) later events are dropped: the environments they
// would go to are gone or going.
struct UnloadSession {
  ~UnloadSession() { Session::Instance().Unload(); }
} unloadSession;

// Windows' aliases compare without regard to case (inferred: the IP helper
// pages do not say how aliases compare). CompareStringOrdinal with
// bIgnoreCase TRUE compares "using the operating system uppercase table"
// (CompareStringOrdinal function, stringapiset.h). Elsewhere only the
// simulated service asks for this rule: ASCII letters are folded.
bool SameName(const std::string& a, const std::string& b, bool ignoreCase) {
  if (!ignoreCase) return a == b;
#ifdef _WIN32
  auto wide = [](const std::string& text) {
    std::wstring out(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     out.data(), static_cast<int>(out.size()));
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
  };
  std::wstring x = wide(a);
  std::wstring y = wide(b);
  return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
#else
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&fold](char x, char y) { return fold(x) == fold(y); });
#endif
}

}  // namespace

Session& Session::Instance() {
  static Session* session = new Session;  // never freed, see header
  return *session;
}

void Session::Opened::Close() {
  if (source) {
    // Never under its probe, which may take as long as the service does.
    std::lock_guard<std::mutex> guard(Instance().probing);
    source->Close();
    source.reset();
  }
  route.reset();
}

void Session::Route::OnEvent(const wifi::Event& event) { session.Deliver(generation, event); }

void Session::Route::TakeEvent(wifi::Event&& event) {
  session.Deliver(generation, std::move(event));
}

void Session::Route::OnLost(const char* call, uint32_t result) {
  session.LoseElsewhere(generation, call, result);
}

void Session::Route::TakeEventLocked(wifi::Event&& event) {
  session.DeliverLocked(generation, std::move(event));
}

void Session::Route::OnLostLocked(const char* call, uint32_t result) {
  session.LoseElsewhereLocked(generation, call, result);
}

void Session::LoseElsewhere(uint64_t generation, const char* call, uint32_t result) {
  std::lock_guard<std::mutex> lock(routing);
  LoseElsewhereLocked(generation, call, result);
}

void Session::LoseElsewhereLocked(uint64_t generation, const char* call, uint32_t result) {
  if (generation != current) return;
  // Told now; the source itself is closed by the next watcher to start,
  // on a JS thread (never on the backend's own).
  current = 0;
  lostByBackend = true;
  for (EnvironmentQueue* queue : routes) queue->Lose(generation, call, result);
  routes.clear();
}

bool Session::StartProber() {
  if (proberStarted) return true;
  try {
    // Lives as the session does, until the process ends.
    std::thread([this] { Probe(); }).detach();
  } catch (...) {
    return false;
  }
  proberStarted = true;
  return true;
}

void Session::AskProbe(uint64_t generation) {
  {
    std::lock_guard<std::mutex> lock(probeMutex);
    probeWanted = generation;
  }
  probeAsked.notify_one();
}

void Session::Probe() {
  for (;;) {
    uint64_t generation = 0;
    {
      std::unique_lock<std::mutex> lock(probeMutex);
      probeAsked.wait(lock, [this] { return probeWanted != 0; });
      // Joins that came while a probe ran want one probe after it.
      generation = std::exchange(probeWanted, 0);
    }
    StartFailure failure;
    {
      std::lock_guard<std::mutex> guard(probing);
      wifi::EventSource* source = nullptr;
      {
        std::lock_guard<std::mutex> lock(lifecycle);
        if (generation == generations) source = open.source.get();
      }
      // Open until `probing` is let go: closing it takes that first.
      if (source != nullptr) failure = source->Probe();
    }
    if (failure.call != nullptr) LoseElsewhere(generation, failure.call, failure.result);
  }
}

void Session::Deliver(uint64_t generation, wifi::Event event) {
  std::lock_guard<std::mutex> lock(routing);
  DeliverLocked(generation, std::move(event));
}

void Session::DeliverLocked(uint64_t generation, wifi::Event&& event) {
  if (unloaded.load(std::memory_order_acquire)) return;
  if (generation != current) return;
  uint64_t number = ++sequence;
  if (routes.empty()) return;
  wifi::TimeOnce time;
  for (std::size_t i = 0; i + 1 < routes.size(); ++i)
    routes[i]->Push(event, generation, number, time);
  routes.back()->Push(std::move(event), generation, number, time);
}

Session::Opened Session::LoseLocked(const char* call, uint32_t result) {
  {
    std::lock_guard<std::mutex> lock(routing);
    uint64_t generation = open.route ? generations : 0;
    if (current != 0) {
      for (EnvironmentQueue* queue : routes) queue->Lose(generation, call, result);
    }
    current = 0;
    lostByBackend = false;
    routes.clear();
  }
  members.clear();
  return std::move(open);
}

Joined Session::Join(const std::shared_ptr<EnvironmentQueue>& queue) {
  Opened stale;
  Joined joined;
  {
    std::lock_guard<std::mutex> lock(lifecycle);
    if (open.source) {
      bool lost = false;
      {
        std::lock_guard<std::mutex> guard(routing);
        lost = lostByBackend;
      }
      // The probe runs off this thread; here, as before, only where no
      // thread can be started for it.
      StartFailure probe;
      if (!lost && open.source->Probes() && !StartProber()) probe = open.source->Probe();
      if (lost || probe.call != nullptr) stale = LoseLocked(probe.call, probe.result);
    }
    const bool fresh = !open.source;
    if (!open.source) {
      uint64_t generation = ++generations;
      Opened next;
      next.route = std::make_unique<Route>(*this, generation);
      next.source = MakeSystemSource();
      {
        std::lock_guard<std::mutex> guard(routing);
        current = generation;
      }
      joined.failure = next.source->Open(next.route.get());
      if (joined.failure.call != nullptr) {
        std::lock_guard<std::mutex> guard(routing);
        current = 0;
      } else {
        open = std::move(next);
        // Its first burst then finds the events' clock calibrated.
        wifi::PrimeEventClockSoon();
      }
    }
    if (joined.failure.call == nullptr) {
      Member& member = members[queue.get()];
      if (member.watchers++ == 0) {
        member.queue = queue;
        std::lock_guard<std::mutex> guard(routing);
        routes.push_back(queue.get());
      }
      joined.generation = generations;
      if (!fresh && open.source->Probes() && proberStarted) AskProbe(generations);
    }
  }
  // Whatever the client side still holds for a lost session goes, with no
  // lock held; it fails harmlessly where the service forgot the handle.
  stale.Close();
  return joined;
}

Session::Opened Session::LeaveLocked(EnvironmentQueue* queue, std::size_t count) {
  auto found = members.find(queue);
  if (found == members.end()) return {};
  std::shared_ptr<EnvironmentQueue> keep;
  found->second.watchers -= std::min(count, found->second.watchers);
  if (found->second.watchers > 0) return {};
  keep = std::move(found->second.queue);
  members.erase(found);
  bool last = members.empty();
  {
    std::lock_guard<std::mutex> guard(routing);
    routes.erase(std::remove(routes.begin(), routes.end(), queue), routes.end());
    if (last) current = 0;
  }
  if (!last) return {};
  return std::move(open);
}

void Session::Leave(EnvironmentQueue* queue, uint64_t generation) {
  Opened closing;
  {
    std::lock_guard<std::mutex> lock(lifecycle);
    if (generation != generations || !open.source) return;
    closing = LeaveLocked(queue, 1);
  }
  closing.Close();
}

void Session::LeaveAll(EnvironmentQueue* queue) {
  Opened closing;
  {
    std::lock_guard<std::mutex> lock(lifecycle);
    closing = LeaveLocked(queue, static_cast<std::size_t>(-1));
  }
  closing.Close();
}

const char* Session::Withheld() {
  std::lock_guard<std::mutex> lock(lifecycle);
  return open.source ? open.source->Withheld() : nullptr;
}

wifi::OpenFailure Session::TakeRadioUnavailable() {
  std::lock_guard<std::mutex> lock(lifecycle);
  if (radioToldMissing || !open.source) return {};
  wifi::OpenFailure missing = open.source->RadioUnavailable();
#ifdef WLAN_WATCH_TEST_HOOKS
  if (missing.call == nullptr && radioMissing != 0) missing = {"open", radioMissing};
#endif
  if (missing.call != nullptr) radioToldMissing = true;
  return missing;
}

#ifdef WLAN_WATCH_TEST_HOOKS
void Session::SetRadioMissing(uint32_t result) {
  std::lock_guard<std::mutex> lock(lifecycle);
  radioMissing = result;
}
#endif

std::shared_ptr<const wifi::Adapter> Session::FindByName(const std::string& name, bool ignoreCase,
                                                         uint64_t generation) {
  std::lock_guard<std::mutex> lock(lifecycle);
  if (generation != generations || !open.source) return nullptr;
  for (auto& adapter : open.source->Known()) {
    if (SameName(adapter->name, name, ignoreCase)) return adapter;
  }
  return nullptr;
}

}  // namespace wlanwatch
