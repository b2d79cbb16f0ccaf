#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net {

// The one network thread: waits on every socket with epoll and runs the
// network work posted to it. Watch, timer and unwatch calls belong on it.
// It lives as long as the process: the thread stops in the exit step, and
// work posted after that is kept, never run.
class IoLoop {
public:
  using Task = std::function<void()>;
  using Handler = std::function<void(std::uint32_t events)>;
  using TimerId = std::uint64_t;

  static IoLoop& shared();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  // Runs the task on the loop thread, after what was posted before it.
  void post(Task task);
  bool isLoopThread() const;

  void watch(int fd, std::uint32_t events, Handler handler);
  void modify(int fd, std::uint32_t events);
  void unwatch(int fd);

  TimerId addTimer(std::chrono::steady_clock::duration delay, Task task);
  void cancelTimer(TimerId id);

private:
  IoLoop();
  void stop();
  void run();
  void runPosted();
  void runDueTimers();
  int nextTimeoutMs() const;

  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Task> posted_;
  std::unordered_map<int, std::shared_ptr<Handler>> handlers_;
  std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerId, Task>> timers_;
  TimerId nextTimerId_ = 1;
  std::thread thread_;
};

}  // namespace platform::net
