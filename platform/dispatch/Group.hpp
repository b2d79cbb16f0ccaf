#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/Queue.hpp"

namespace platform::dispatch {

// Tracks a number of outstanding tasks; notifies or wakes waiters when all have
// left. Copies share one group, so a copy may be captured by the tasks.
class Group {
public:
  Group();

  void enter();
  void leave();
  // Runs `work` on `queue` once nothing is outstanding (at once if nothing is).
  void notify(const std::shared_ptr<Queue>& queue, std::function<void()> work);
  void wait();
  // Waits at most `seconds` of real time; false on time-out.
  bool waitFor(double seconds);

private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
