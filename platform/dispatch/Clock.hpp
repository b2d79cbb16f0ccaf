#pragma once

#include "platform/dispatch/Time.hpp"

namespace platform::dispatch {

// The one clock every delay and timer reads. Real and monotonic unless a
// VirtualClock is alive, in which case time stands still until advanced.
class Clock {
public:
  static TimePoint now();
  static bool isVirtual();
};

// Installs virtual time for its lifetime (tests). Time starts at zero and moves
// only through advance(), which fires due work in deadline order on its queues,
// running the main loop and waiting for background work after each firing, so
// timing behaviour is exact and deterministic. Must be used on the main thread.
class VirtualClock {
public:
  VirtualClock();
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  TimePoint now() const;
  void advance(double seconds);
  void advance(Duration by);
  // Moves time on without running anything, as a main thread busy for that
  // long does: what fell due meanwhile runs late, at the next advance().
  void stall(double seconds);
  // Runs main-loop work and waits for background work until nothing is left
  // that is due now.
  void runUntilIdle();
};

}  // namespace platform::dispatch
