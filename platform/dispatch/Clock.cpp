/*
 * Reads the shared scheduler's time and drives it by hand in virtual mode. A VirtualClock stores
 * no time itself: it switches the scheduler over and back. Its advance() alternates between moving
 * time to the next due entry and running the main loop until idle.
 */
#include "platform/dispatch/Clock.hpp"

#include <algorithm>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Scheduler.hpp"

namespace platform::dispatch {

TimePoint Clock::now() { return Scheduler::shared().now(); }

bool Clock::isVirtual() { return Scheduler::shared().isVirtual(); }

VirtualClock::VirtualClock() { Scheduler::shared().useVirtualTime(); }

VirtualClock::~VirtualClock() {
  // Work already posted finishes while time is still virtual.
  runUntilIdle();
  Scheduler::shared().useRealTime();
}

TimePoint VirtualClock::now() const { return Scheduler::shared().now(); }

void VirtualClock::advance(double seconds) { advance(dispatch::seconds(seconds)); }

void VirtualClock::advance(Duration by) {
  auto& scheduler = Scheduler::shared();
  const TimePoint target = scheduler.now() + by;
  // Work already posted may set timers that fall due within this advance, so it runs before the
  // first look.
  runUntilIdle();
  while (auto entry = scheduler.popDue(target)) {
    // Time never runs back: after a stall, what fell due runs late.
    scheduler.setVirtualNow(std::max(scheduler.now(), entry->deadline));
    entry->queue->async(std::move(entry->item));
    runUntilIdle();
  }
  scheduler.setVirtualNow(target);
  runUntilIdle();
}

void VirtualClock::stall(double seconds) {
  auto& scheduler = Scheduler::shared();
  scheduler.setVirtualNow(scheduler.now() + dispatch::seconds(seconds));
}

void VirtualClock::runUntilIdle() { MainLoop::shared().runUntilIdle(); }

}  // namespace platform::dispatch
