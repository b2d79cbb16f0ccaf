/*
 * Drives a callback from a repeating dispatch timer, whose interval is fixed when add() creates
 * it.
 */
#include "platform/ui/app/DisplayLink.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/graphics/Screen.hpp"

namespace ui {

double DisplayLink::duration() const {
  int fps = preferredFramesPerSecond_ > 0 ? preferredFramesPerSecond_ : Screen::main().maximumFramesPerSecond();
  return 1.0 / (fps > 0 ? fps : 60);
}

void DisplayLink::add() {
  if (!valid_ || timer_) return;
  // The link owns the timer, so its closure holds the link weakly; a strong handle would form a
  // cycle and keep both alive.
  Weak<DisplayLink> self(this);
  timer_ = platform::dispatch::Timer::repeating(duration(), [self] {
    if (auto link = self.lock()) link->fire();
  });
}

void DisplayLink::fire() {
  if (!valid_ || paused_) return;
  timestamp_ = platform::dispatch::toSeconds(platform::dispatch::Clock::now());
  ++ticks_;
  if (tick_) tick_(*this);
}

void DisplayLink::invalidate() {
  valid_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
}

}  // namespace ui
