#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/dispatch/Queue.hpp"

namespace platform::dispatch {

// A one-shot or repeating timer firing on a queue (the main queue by default).
// A repeating timer that missed firings (its queue was busy) fires once and
// then keeps its schedule. Invalidating stops future firings; destroying the
// last handle invalidates too.
class Timer {
public:
  static std::shared_ptr<Timer> once(double seconds, std::function<void()> fire,
                                     std::shared_ptr<Queue> queue = Queue::main());
  static std::shared_ptr<Timer> repeating(double interval, std::function<void()> fire,
                                          std::shared_ptr<Queue> queue = Queue::main());
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void invalidate();
  bool isValid() const;

private:
  struct State;
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  static void schedule(const std::shared_ptr<State>& state, TimePoint deadline);

  std::shared_ptr<State> state_;
};

}  // namespace platform::dispatch
