#include "platform/dispatch/Timer.hpp"

#include <algorithm>
#include <mutex>

#include "platform/dispatch/Clock.hpp"

namespace platform::dispatch {

namespace {
// A repeating timer with no interval would fire without end within one instant.
constexpr Duration minimumInterval = std::chrono::milliseconds(1);

// The first deadline on the timer's schedule still ahead: firings missed while
// the queue was held up are not made up for in a burst, and later firings keep
// to the schedule rather than drift by the delay.
TimePoint nextDeadline(TimePoint deadline, Duration interval) {
  auto next = deadline + interval;
  const auto now = Clock::now();
  if (next <= now) next += ((now - next) / interval + 1) * interval;
  return next;
}
}  // namespace

struct Timer::State {
  std::function<void()> fire;
  std::shared_ptr<Queue> queue;
  Duration interval{0};
  bool repeats = false;
  std::atomic<bool> valid{true};
  std::mutex mutex;
  std::shared_ptr<WorkItem> pending;
};

std::shared_ptr<Timer> Timer::once(double seconds, std::function<void()> fire, std::shared_ptr<Queue> queue) {
  auto state = std::make_shared<State>();
  state->fire = std::move(fire);
  state->queue = std::move(queue);
  schedule(state, Clock::now() + dispatch::seconds(seconds));
  return std::shared_ptr<Timer>(new Timer(state));
}

std::shared_ptr<Timer> Timer::repeating(double interval, std::function<void()> fire, std::shared_ptr<Queue> queue) {
  auto state = std::make_shared<State>();
  state->fire = std::move(fire);
  state->queue = std::move(queue);
  state->repeats = true;
  state->interval = std::max(dispatch::seconds(interval), minimumInterval);
  schedule(state, Clock::now() + state->interval);
  return std::shared_ptr<Timer>(new Timer(state));
}

void Timer::schedule(const std::shared_ptr<State>& state, TimePoint deadline) {
  auto item = WorkItem::make([weak = std::weak_ptr<State>(state), deadline] {
    auto self = weak.lock();
    if (!self || !self->valid.load()) return;
    if (self->repeats) {
      schedule(self, nextDeadline(deadline, self->interval));
    } else {
      self->valid.store(false);
    }
    auto fire = self->fire;  // the handler may invalidate or drop the timer
    fire();
  });
  {
    std::lock_guard lock(state->mutex);
    state->pending = item;
  }
  state->queue->asyncAt(deadline, item);
}

Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
  state_->valid.store(false);
  std::lock_guard lock(state_->mutex);
  if (state_->pending) state_->pending->cancel();
  state_->pending = nullptr;
}

bool Timer::isValid() const { return state_->valid.load(); }

}  // namespace platform::dispatch
