#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <atomic>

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

  // Runs tasks until stop() is called.
  void run();
  void stop();
  // Runs the tasks that are ready, including those they post, until none is left.
  std::size_t drain();
  // Drains, then waits for background work to settle, until both are quiet.
  void runUntilIdle();
  // Runs tasks as they come until `done` holds or `timeoutSeconds` of real time pass.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

  bool hasPendingTasks();

private:
  MainLoop();
  bool runOne();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopRequested_ = false;
  std::thread::id mainThread_;
};

}  // namespace platform::dispatch
