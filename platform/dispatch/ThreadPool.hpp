#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::dispatch {

// An elastic worker pool: a task never waits for a busy worker, a new thread
// starts instead, so work that blocks while waiting for other work cannot
// deadlock the pool. Idle workers beyond a small core retire after a while.
class ThreadPool {
public:
  static ThreadPool& shared();

  void submit(std::function<void()> task);
  // No task queued or running.
  bool isIdle();
  // Waits at most `seconds` for the pool to become idle.
  bool waitIdle(double seconds);
  std::size_t threadCount();
  // At exit: no task starts any more (later ones are kept, never run), and the
  // caller waits at most `seconds` for the running ones to return.
  void close(double seconds);

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

private:
  ThreadPool() = default;
  void workerLoop();
  bool quiet() const;  // under mutex_

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::size_t threads_ = 0;
  std::size_t idleThreads_ = 0;
  std::size_t running_ = 0;
  bool closed_ = false;
};

}  // namespace platform::dispatch
