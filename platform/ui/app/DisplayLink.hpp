#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/dispatch/Timer.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

// Ticks once per screen refresh on the main loop: a repeating timer at the
// preferred rate, else the main screen's maximum frame rate (60 unless set).
// The tick holds the link weakly; dropping the last handle stops it.
class DisplayLink : public Object {
public:
  using Tick = std::function<void(DisplayLink&)>;

  explicit DisplayLink(Tick tick) : tick_(std::move(tick)) {}
  static std::shared_ptr<DisplayLink> make(Tick tick) { return std::make_shared<DisplayLink>(std::move(tick)); }

  // Starts ticking (adding the link to the main run loop).
  void add();
  // Stops for good.
  void invalidate();
  bool isValid() const { return valid_; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  // 0 means the screen's rate; takes effect at the next add().
  int preferredFramesPerSecond() const { return preferredFramesPerSecond_; }
  void setPreferredFramesPerSecond(int fps) { preferredFramesPerSecond_ = fps; }

  // Seconds between ticks, and the clock time of the last one.
  double duration() const;
  double timestamp() const { return timestamp_; }
  std::size_t tickCount() const { return ticks_; }

private:
  void fire();

  Tick tick_;
  std::shared_ptr<platform::dispatch::Timer> timer_;
  bool valid_ = true;
  bool paused_ = false;
  int preferredFramesPerSecond_ = 0;
  double timestamp_ = 0;
  std::size_t ticks_ = 0;
};

}  // namespace ui
