#include "service_threads.h"

#include <memory>
#include <thread>

#include "test_hooks.h"

namespace wlansim {

ServiceThreads::ServiceThreads(std::size_t count) : count(count) {}

void ServiceThreads::Start() {
  std::lock_guard<std::mutex> lock(startMutex);
  while (started < count) {
    try {
      MaybeFail(FailurePoint::kThreadStart);
      // Detached at once, so that no joinable thread is ever destroyed: the
      // service lives for the whole process and its threads may still be
      // parked when the process exits.
      std::thread([this] { Loop(); }).detach();
      ++started;
    } catch (...) {
      // Fewer threads serve as well, only slower; the rest are tried again
      // next time.
      if (started == 0) throw;
      return;
    }
  }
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
  Start();
  struct Latch {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t left = 0;
  };
  auto latch = std::make_shared<Latch>();
  latch->left = tasks.size();
  // Everything that can fail happens here, before the first task is
  // queued: a task queued and then abandoned would run with its caller's
  // stack gone.
  std::list<std::function<void()>> ready;
  for (auto& task : tasks) {
    MaybeFail(FailurePoint::kQueue);
    ready.emplace_back([latch, task = std::move(task)] {
      task();
      std::lock_guard<std::mutex> lock(latch->mutex);
      if (--latch->left == 0) latch->done.notify_all();
    });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    queue.splice(queue.end(), ready);  // cannot fail
  }
  wake.notify_all();
  std::unique_lock<std::mutex> lock(latch->mutex);
  latch->done.wait(lock, [&] { return latch->left == 0; });
}

}  // namespace wlansim
