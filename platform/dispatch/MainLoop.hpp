#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/IdleWaiter.hpp"

namespace platform::dispatch {

// The host's main loop. All toolkit work, realtime delivery and client state
// changes run here, on the thread that runs the loop.
class MainLoop {
public:
  static MainLoop& shared();
  static bool isMainThread();

  // Makes the calling thread the main thread (done for the first user at start-up).
  void bindToCurrentThread();

  void post(std::function<void()> task);
  // Ends the idle wait the main thread is in, if any, so it looks again at
  // what is due.
  void wakeIdleWait();

  // Runs tasks until stop() is called.
  void run();
  void stop();
  // Runs the tasks that are ready, including those they post, until none is left.
  std::size_t drain();
  // Drains, then waits for background work to settle, until both are quiet.
  void runUntilIdle();
  // Runs tasks as they come until `done` holds or `timeoutSeconds` of real time
  // pass, both looked at before every task, however busy the queue.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

  bool hasPendingTasks();

  // Installs where the main thread waits while it has nothing to run; null
  // puts the plain wait back.
  void setIdleWaiter(std::shared_ptr<IdleWaiter> waiter);

private:
  MainLoop();
  bool runOne();
  // Under mutex_: the next task, or null when there is none.
  std::function<void()> takeTask();
  // Waits, with the lock held on entry and exit, until a task is there, a stop
  // is requested or `deadline` passes. May return early.
  void waitForWork(std::unique_lock<std::mutex>& lock, IdleWaiter::Deadline deadline);
  // The host leaves run(), runUntil() or runUntilIdle().
  void leave();
  std::shared_ptr<IdleWaiter> idleWaiter();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopRequested_ = false;
  bool idleWaiting_ = false;  // the main thread is in the idle waiter
  std::shared_ptr<IdleWaiter> idleWaiter_;
  std::thread::id mainThread_;
};

}  // namespace platform::dispatch
