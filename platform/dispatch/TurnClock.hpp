#pragma once

#include <chrono>
#include <optional>

namespace platform::dispatch {

// The time as a busy loop asks it between two tasks, once for every deadline it
// keeps. The coarse clock costs a few nanoseconds where the precise one costs
// tens, but it lags the precise one, by a tick and on a loaded virtual machine
// by several: it can only tell that a deadline is still further off than that.
// Nearer, the precise clock answers, read at most once a turn, so a deadline is
// met neither early nor a tick late.
class TurnClock {
public:
  using SteadyClock = std::chrono::steady_clock;

  struct Source {
    SteadyClock::time_point (*coarse)();
    SteadyClock::time_point (*precise)();
    // The most the coarse clock is taken to lag behind the precise one.
    SteadyClock::duration coarseLag;
  };
  static const Source& system();

  explicit TurnClock(const Source& source = system());

  bool reached(SteadyClock::time_point deadline);

private:
  const Source& source_;
  // Each read when first needed, then kept for the turn.
  std::optional<SteadyClock::time_point> coarseNow_;
  std::optional<SteadyClock::time_point> preciseNow_;
};

}  // namespace platform::dispatch
