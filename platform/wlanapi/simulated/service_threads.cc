#include "service_threads.h"

#include <memory>

namespace wlansim {

ServiceThreads::ServiceThreads(std::size_t count) : count(count) {}

void ServiceThreads::Start() {
  for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { Loop(); });
  // Never joined: the service lives for the whole process and its threads
  // may still be parked when the process exits.
  for (auto& thread : threads) thread.detach();
}

void ServiceThreads::Loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] { return !queue.empty(); });
      task = std::move(queue.front());
      queue.pop_front();
    }
    task();
  }
}

void ServiceThreads::RunAll(std::vector<std::function<void()>> tasks) {
  if (tasks.empty()) return;
  std::call_once(started, [this] { Start(); });
  struct Latch {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left;
  };
  auto latch = std::make_shared<Latch>();
  latch->left = tasks.size();
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& task : tasks) {
      queue.emplace_back([latch, task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> lock(latch->mutex);
        if (--latch->left == 0) latch->done.notify_all();
      });
    }
  }
  wake.notify_all();
  std::unique_lock<std::mutex> lock(latch->mutex);
  latch->done.wait(lock, [&] { return latch->left == 0; });
}

}  // namespace wlansim
