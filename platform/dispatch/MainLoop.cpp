#include "platform/dispatch/MainLoop.hpp"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/Scheduler.hpp"
#include "platform/dispatch/ThreadPool.hpp"
#include "platform/dispatch/TurnClock.hpp"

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
  std::shared_ptr<IdleWaiter> waiter;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = tasks_.empty();
    tasks_.push_back(std::move(task));
    if (wasEmpty && idleWaiting_) waiter = idleWaiter_;
  }
  // The loop waits only while its queue is empty.
  if (!wasEmpty) return;
  wake_.notify_all();
  if (waiter) waiter->wake();
}

void MainLoop::wakeIdleWait() {
  std::shared_ptr<IdleWaiter> waiter;
  {
    std::lock_guard lock(mutex_);
    if (idleWaiting_) waiter = idleWaiter_;
  }
  if (waiter) waiter->wake();
}

void MainLoop::setIdleWaiter(std::shared_ptr<IdleWaiter> waiter) {
  std::lock_guard lock(mutex_);
  idleWaiter_ = std::move(waiter);
}

std::shared_ptr<IdleWaiter> MainLoop::idleWaiter() {
  std::lock_guard lock(mutex_);
  return idleWaiter_;
}

void MainLoop::waitForWork(std::unique_lock<std::mutex>& lock, IdleWaiter::Deadline deadline) {
  const auto ready = [this] { return stopRequested_ || !tasks_.empty(); };
  if (isMainThread()) {
    // The main queue's timers are timed by this wait rather than by the timer thread.
    lock.unlock();
    const auto nextTimer = Scheduler::shared().mainLoopWillWait();
    lock.lock();
    if (nextTimer) deadline = std::min(deadline, *nextTimer);
  }
  if (ready()) return;
  if (idleWaiter_ && isMainThread()) {
    auto waiter = idleWaiter_;
    idleWaiting_ = true;
    lock.unlock();
    waiter->idleWait(deadline);
    lock.lock();
    idleWaiting_ = false;
    return;
  }
  wake_.wait_until(lock, deadline, ready);
}

void MainLoop::leave() {
  if (!isMainThread()) return;
  Scheduler::shared().mainLoopLeft();
  if (auto waiter = idleWaiter()) waiter->hostLeft();
}

std::function<void()> MainLoop::takeTask() {
  if (tasks_.empty()) return nullptr;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  return task;
}

bool MainLoop::runOne() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    task = takeTask();
  }
  if (!task) return false;
  task();
  return true;
}

bool MainLoop::hasPendingTasks() {
  std::lock_guard lock(mutex_);
  return !tasks_.empty();
}

void MainLoop::run() {
  bindToCurrentThread();
  auto& scheduler = Scheduler::shared();
  scheduler.mainLoopEntered();
  for (;;) {
    // A queue that never empties never waits, so due timers are looked at here too.
    TurnClock turn;
    scheduler.mainLoopTurn(turn);
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (tasks_.empty() && !stopRequested_) waitForWork(lock, IdleWaiter::Deadline::max());
      if (stopRequested_) {
        stopRequested_ = false;
        lock.unlock();
        leave();
        return;
      }
      task = takeTask();
    }
    if (task) task();
  }
}

void MainLoop::stop() {
  std::shared_ptr<IdleWaiter> waiter;
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    if (idleWaiting_) waiter = idleWaiter_;
  }
  wake_.notify_all();
  if (waiter) waiter->wake();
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
    if (pool.isIdle() && !hasPendingTasks()) break;
    // Background work may be waiting for the main loop, so keep serving it while waiting.
    std::unique_lock lock(mutex_);
    waitForWork(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
  }
  leave();
}

bool MainLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  auto& scheduler = Scheduler::shared();
  if (isMainThread()) scheduler.mainLoopEntered();
  bool result;
  for (;;) {
    if (done()) {
      result = true;
      break;
    }
    // Every turn, not only when idle: a queue that never empties must not keep
    // the host past its deadline nor hold back due timers.
    TurnClock turn;
    if (turn.reached(deadline)) {
      result = done();
      break;
    }
    scheduler.mainLoopTurn(turn);
    if (runOne()) continue;
    // Idle: the precise clock, so that the last wait is not followed by spinning
    // until the coarse one catches up.
    const auto idleSince = std::chrono::steady_clock::now();
    if (idleSince >= deadline) {
      result = done();
      break;
    }
    // Wake now and then: `done` may be made true by another thread without posting here.
    std::unique_lock lock(mutex_);
    waitForWork(lock, std::min(deadline, idleSince + std::chrono::milliseconds(2)));
  }
  leave();
  return result;
}

}  // namespace platform::dispatch
