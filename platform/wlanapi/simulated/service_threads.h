// A small fixed set of threads that the simulated service owns and calls
// registered callbacks on. Never one per registration: registrations may be
// many (the first module never withdraws its own).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wlansim {

class ServiceThreads {
 public:
  explicit ServiceThreads(std::size_t count);
  ServiceThreads(const ServiceThreads&) = delete;
  ServiceThreads& operator=(const ServiceThreads&) = delete;

  std::size_t size() const { return count; }

  // Runs every task on the service's threads and returns once all have
  // returned. Must not be called from one of those threads.
  void RunAll(std::vector<std::function<void()>> tasks);

 private:
  void Start();
  void Loop();

  std::size_t count;
  std::once_flag started;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> threads;
};

}  // namespace wlansim
