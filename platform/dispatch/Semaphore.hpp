#pragma once

#include <condition_variable>
#include <mutex>

namespace platform::dispatch {

// A counting semaphore.
class Semaphore {
public:
  explicit Semaphore(long value = 0) : value_(value) {}

  void signal();
  void wait();
  // Waits at most `seconds` of real time; false on time-out.
  bool waitFor(double seconds);

private:
  std::mutex mutex_;
  std::condition_variable available_;
  long value_;
};

}  // namespace platform::dispatch
