#include "platform/dispatch/MainLoop.hpp"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/ThreadPool.hpp"

namespace platform::dispatch {

namespace {
std::atomic<std::thread::id> mainThreadId;
// The process's initial thread is the main thread unless the host binds another.
const bool boundAtStart = (MainLoop::shared(), true);
}  // namespace

MainLoop& MainLoop::shared() {
  static MainLoop* loop = new MainLoop();
  return *loop;
}

MainLoop::MainLoop() { mainThreadId.store(std::this_thread::get_id()); }

bool MainLoop::isMainThread() {
  (void)boundAtStart;
  return mainThreadId.load() == std::this_thread::get_id();
}

void MainLoop::bindToCurrentThread() { mainThreadId.store(std::this_thread::get_id()); }

void MainLoop::post(std::function<void()> task) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // The loop waits only while its queue is empty.
  if (wasEmpty) wake_.notify_all();
}

bool MainLoop::runOne() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

bool MainLoop::hasPendingTasks() {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

void MainLoop::run() {
  bindToCurrentThread();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopRequested_ || !tasks_.empty(); });
      if (stopRequested_) {
        stopRequested_ = false;
        return;
      }
    }
    runOne();
  }
}

void MainLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
}

std::size_t MainLoop::drain() {
  std::size_t count = 0;
  while (runOne()) ++count;
  return count;
}

void MainLoop::runUntilIdle() {
  auto& pool = ThreadPool::shared();
  for (;;) {
    drain();
    if (pool.isIdle() && !hasPendingTasks()) return;
    // Background work may be waiting for the main loop, so keep serving it while waiting.
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !tasks_.empty(); });
  }
}

bool MainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    if (done()) return true;
    if (runOne()) continue;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // Wake now and then: `done` may be made true by another thread without posting here.
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)),
                     [this] { return !tasks_.empty(); });
  }
}

}  // namespace platform::dispatch
