#pragma once

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/TraitCollection.hpp"

namespace ui {

// The device screen: its size, refresh rate and the traits every view
// starts from (light or dark appearance, size classes).
class Screen {
public:
  static Screen& main();

  Rect bounds() const { return bounds_; }
  void setBounds(Rect bounds) { bounds_ = bounds; }
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }
  int maximumFramesPerSecond() const { return maximumFramesPerSecond_; }
  void setMaximumFramesPerSecond(int fps) { maximumFramesPerSecond_ = fps; }
  const TraitCollection& traitCollection() const { return traits_; }
  // Changing traits informs the views of every window (see Application::setUserInterfaceStyle).
  void setTraitCollection(const TraitCollection& traits) { traits_ = traits; }
  // Back to the defaults: 390 x 844 points at scale 3, 60 frames per second, light.
  void reset();

private:
  Screen() { reset(); }
  Rect bounds_;
  double scale_ = 3;
  int maximumFramesPerSecond_ = 60;
  TraitCollection traits_;
};

}  // namespace ui
