/*
 * Keeps the state of a task under one mutex and lets a single party decide its outcome. resume()
 * and cancel() call the virtual hooks only after releasing the lock, so a hook may call
 * claimCompletion() without a deadlock.
 */
#include "platform/net/session/URLSessionTask.hpp"

#include <atomic>

namespace platform::net {

std::uint64_t nextTaskIdentifier() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void URLSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended) return;
    state_ = State::running;
  }
  start();
}

void URLSessionTask::cancel() {
  State was;
  {
    std::lock_guard lock(mutex_);
    was = state_;
    // Completed at once, so a later resume() does nothing and claimCompletion() already returns
    // false when deliverCancelled() runs.
    if (was == State::suspended) state_ = State::completed;
    if (was == State::running) state_ = State::canceling;
  }
  if (was == State::suspended) deliverCancelled();
  if (was == State::running) stop();
}

bool URLSessionTask::claimCompletion() {
  std::lock_guard lock(mutex_);
  if (state_ == State::completed) return false;
  state_ = State::completed;
  return true;
}

}  // namespace platform::net
