/*
 * Blocks the shared network loop from within: the constructor posts a block that waits on a
 * condition variable until release().
 */
#include "tests/support/LoopHold.hpp"

#include <chrono>

#include "platform/net/io/IoLoop.hpp"

namespace talvik::test {

LoopHold::LoopHold() {
  // The block shares the state, so it may run after this object has gone; being released by then,
  // it passes straight through.
  platform::net::IoLoop::shared().post([state = state_] {
    std::unique_lock lock(state->mutex);
    state->held = true;
    state->changed.notify_all();
    state->changed.wait(lock, [&] { return state->released; });
  });
}

bool LoopHold::waitUntilHeld() {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->held; });
}

void LoopHold::release() {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->changed.notify_all();
}

}  // namespace talvik::test
