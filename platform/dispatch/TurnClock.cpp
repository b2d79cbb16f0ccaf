#include "platform/dispatch/TurnClock.hpp"

#include <time.h>

namespace platform::dispatch {

namespace {

std::chrono::nanoseconds toDuration(const timespec& value) {
  return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

// The steady clock as of the last tick; never ahead of it.
TurnClock::SteadyClock::time_point coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return TurnClock::SteadyClock::time_point(toDuration(now));
}

TurnClock::SteadyClock::time_point preciseNow() { return TurnClock::SteadyClock::now(); }

// A tick, and the ticks a loaded virtual machine misses: its coarse clock was
// seen more than 25 ms behind with a dozen busy threads a core.
TurnClock::SteadyClock::duration coarseLag() {
  timespec tick{};
  ::clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
  return toDuration(tick) + std::chrono::milliseconds(50);
}

}  // namespace

const TurnClock::Source& TurnClock::system() {
  static const Source source{coarseNow, preciseNow, coarseLag()};
  return source;
}

TurnClock::TurnClock(const Source& source) : source_(source) {}

bool TurnClock::reached(SteadyClock::time_point deadline) {
  if (!coarseNow_) coarseNow_ = source_.coarse();
  if (*coarseNow_ >= deadline) return true;
  if (deadline - *coarseNow_ > source_.coarseLag) return false;
  if (!preciseNow_) preciseNow_ = source_.precise();
  return *preciseNow_ >= deadline;
}

}  // namespace platform::dispatch
