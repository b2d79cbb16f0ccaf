#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/Queue.hpp"

namespace platform::dispatch {

// Tracks a number of outstanding tasks; notifies or wakes waiters when all left.
class Group {
public:
  void enter();
  void leave();
  void notify(const std::shared_ptr<Queue>& queue, std::function<void()> work);
  void wait();
  // Waits at most `seconds` of real time; false on time-out.
  bool waitFor(double seconds);

private:
  std::mutex mutex_;
  std::condition_variable idle_;
  long outstanding_ = 0;
  std::vector<std::pair<std::shared_ptr<Queue>, std::function<void()>>> notifications_;
};

}  // namespace platform::dispatch
