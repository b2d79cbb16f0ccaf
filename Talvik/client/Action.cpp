/*
 * Runs an action's work, inline or on its queue, and manages the timer and subscription that
 * accompany it. The work itself runs without the mutex, which guards just those two.
 */
#include "Talvik/client/Action.hpp"

#include "Talvik/core/LogHelper.hpp"

namespace talvik {

Action::Action(Work work, std::optional<std::string> actionTag, ActionPerformEnum performRule)
    : id(platform::UUID::make()), action(std::move(work)), tag(std::move(actionTag)), perform(std::move(performRule)) {}

std::optional<Promise<>> Action::execute() {
  LogHelper::log<Action>({"executing: " + tag.value_or("")});
  if (queue) {
    // The block copies the work instead of capturing the action, so the action may be destroyed
    // before it runs.
    queue->async([work = action] { work(); });
    return std::nullopt;
  }
  auto promise = action();
  if (promise && completion) {
    auto handlerQueue = platform::dispatch::Queue::global();
    // Copying the handler lets it outlive the action; it runs on either outcome.
    promise->whenFulfilled(handlerQueue, [done = completion](const Void&) { done(); });
    promise->whenRejected(handlerQueue, [done = completion](const Error&) { done(); });
  }
  return promise;
}

void Action::setObserver(platform::reactive::AnyCancellable observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Action::cancelObserver() {
  // Moved out under the lock and cancelled after it, so cancellation code that calls back into the
  // action cannot deadlock.
  platform::reactive::AnyCancellable observer;
  {
    std::lock_guard lock(mutex_);
    observer = std::move(observer_);
  }
  observer.cancel();
}

void Action::setTimer(std::shared_ptr<platform::dispatch::Timer> timer) {
  std::lock_guard lock(mutex_);
  // A replaced timer is stopped first, or it could still fire.
  if (timer_) timer_->invalidate();
  timer_ = std::move(timer);
}

void Action::cancelTimer() {
  std::lock_guard lock(mutex_);
  if (timer_) timer_->invalidate();
}

}  // namespace talvik
