#include "platform/dispatch/ThreadPool.hpp"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "platform/dispatch/ProcessExit.hpp"

namespace platform::dispatch {

namespace {
constexpr std::size_t coreThreads = 4;
constexpr auto idleRetirement = std::chrono::seconds(10);
thread_local bool onWorker = false;
}  // namespace

ThreadPool& ThreadPool::shared() {
  static ThreadPool* pool = new ThreadPool();  // workers are detached and outlive static destruction
  return *pool;
}

void ThreadPool::submit(std::function<void()> task) {
  ProcessExit::arm();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (closed_) return;
    if (tasks_.size() > idleThreads_) {
      ++threads_;
      std::thread([this] { workerLoop(); }).detach();
      return;
    }
  }
  // Outside the lock: the woken worker would otherwise wait for it at once.
  work_.notify_one();
}

// Once closed, what is queued never runs, so it does not count.
bool ThreadPool::quiet() const { return (closed_ || tasks_.empty()) && running_ == 0; }

bool ThreadPool::isIdle() {
  std::lock_guard lock(mutex_);
  return quiet();
}

bool ThreadPool::waitIdle(double seconds) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return quiet(); });
}

std::size_t ThreadPool::threadCount() {
  std::lock_guard lock(mutex_);
  return threads_;
}

void ThreadPool::close(double seconds) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  work_.notify_all();
  // A worker that calls exit() waits for the others only.
  const std::size_t own = onWorker ? 1 : 0;
  idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this, own] { return running_ <= own; });
}

void ThreadPool::workerLoop() {
  ::pthread_setname_np(::pthread_self(), "talvik.worker");
  onWorker = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) {
      // Parked for good: a thread that ended now would run its exit work
      // beside the process's.
      work_.wait(lock, [] { return false; });
    }
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      task();
      task = nullptr;  // release captures outside the lock
      lock.lock();
      --running_;
      if (closed_ || (tasks_.empty() && running_ == 0)) idle_.notify_all();
      continue;
    }
    ++idleThreads_;
    const auto hasWork = [this] { return closed_ || !tasks_.empty(); };
    // Only a worker beyond the core may retire, so only such a one needs to
    // wake up to look: the core sleeps until there is work.
    bool woke = true;
    if (threads_ > coreThreads) {
      woke = work_.wait_for(lock, idleRetirement, hasWork);
    } else {
      work_.wait(lock, hasWork);
    }
    --idleThreads_;
    if (!woke && threads_ > coreThreads) {
      --threads_;
      return;
    }
  }
}

}  // namespace platform::dispatch
