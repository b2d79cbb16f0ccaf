#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace talvik::bench {

// One awaited answer at a time, as a caller blocking on each request does.
// The waker notifies after letting go of the lock, so the waiter does not wake
// only to wait for it; the state is shared so that a waiter returning early
// cannot free it under the waker.
class Completion {
public:
  // The callback to hand the request; each call ends one wait.
  auto finisher() const {
    return [state = state_](bool failed) {
      {
        std::lock_guard lock(state->mutex);
        state->failed = state->failed || failed;
        state->done = true;
      }
      state->finished.notify_one();
    };
  }
  void wait() const {
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [this] { return state_->done; });
    state_->done = false;
  }
  bool failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool failed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace talvik::bench
