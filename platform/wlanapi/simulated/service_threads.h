// A small fixed set of threads that the simulated service owns and calls
// registered callbacks on. Never one per registration: registrations may be
// many (the first module never withdraws its own).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace wlansim {

class ServiceThreads {
 public:
  explicit ServiceThreads(std::size_t count);
  ServiceThreads(const ServiceThreads&) = delete;
  ServiceThreads& operator=(const ServiceThreads&) = delete;

  std::size_t size() const { return count; }

  // Runs every task on the service's threads and returns once all have
  // returned. Must not be called from one of those threads. Throws
  // (std::bad_alloc, std::system_error) only before any task was queued:
  // then none runs.
  void RunAll(std::vector<std::function<void()>> tasks);

 private:
  // Starts threads until there are `count`; keeps those it could start.
  // Throws when there is none at all.
  void Start();
  void Loop();

  const std::size_t count;
  std::mutex startMutex;
  std::size_t started = 0;  // guarded by startMutex
  std::mutex mutex;
  std::condition_variable wake;
  std::list<std::function<void()>> queue;  // guarded by mutex
};

}  // namespace wlansim
