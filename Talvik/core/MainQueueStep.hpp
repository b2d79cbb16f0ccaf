#pragma once

#include <memory>
#include <utility>

#include "platform/dispatch/Queue.hpp"

namespace talvik {

// Runs `step(owner)` on the main queue after `seconds` (on its next turn for
// zero), unless the owner is gone by then: a delayed step never keeps its
// owner alive. The weak form may be called from any thread.
template <class Owner, class Step>
void onMainWhileAlive(std::weak_ptr<Owner> owner, double seconds, Step step) {
  auto run = [weak = std::move(owner), step = std::move(step)] {
    if (auto alive = weak.lock()) step(*alive);
  };
  if (seconds <= 0) {
    platform::dispatch::Queue::main()->async(std::move(run));
  } else {
    platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(seconds), std::move(run));
  }
}

template <class Owner, class Step>
void onMainWhileAlive(const std::shared_ptr<Owner>& owner, double seconds, Step step) {
  onMainWhileAlive(std::weak_ptr<Owner>(owner), seconds, std::move(step));
}

}  // namespace talvik
