/*
 * Counts outstanding tasks and, when the count returns to zero, wakes waiting threads and posts
 * the stored notifications to their queues. One mutex guards the count and the list, so a notify()
 * racing with the last leave() is either stored in time or posted directly. Call enter() before
 * handing a task over, or the count may reach zero early.
 */
#include "platform/dispatch/Group.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform::dispatch {

struct Group::State {
  std::mutex mutex;
  std::condition_variable idle;
  long outstanding = 0;
  std::vector<std::pair<std::shared_ptr<Queue>, std::function<void()>>> notifications;
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->outstanding;
}

void Group::leave() {
  decltype(State::notifications) ready;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->outstanding == 0) {
      std::fputs("dispatch: unbalanced Group::leave()\n", stderr);
      std::abort();
    }
    if (--state_->outstanding > 0) return;
    // The swap empties the list, so a notification fires once even if the group is used again, and
    // posting can wait until the lock is released.
    ready.swap(state_->notifications);
  }
  state_->idle.notify_all();
  for (auto& [queue, work] : ready) queue->async(std::move(work));
}

void Group::notify(const std::shared_ptr<Queue>& queue, std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->outstanding > 0) {
      state_->notifications.emplace_back(queue, std::move(work));
      return;
    }
  }
  queue->async(std::move(work));
}

void Group::wait() {
  std::unique_lock lock(state_->mutex);
  // A waiter that wakes after a new enter() sees a count above zero and goes on waiting.
  state_->idle.wait(lock, [this] { return state_->outstanding == 0; });
}

bool Group::waitFor(double seconds) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, std::chrono::duration<double>(seconds),
                               [this] { return state_->outstanding == 0; });
}

}  // namespace platform::dispatch
