/*
 * Keeps a slider's value inside its range and plays drags as a series of steps. The setters change
 * the state silently; only dragTo sends valueChanged.
 */
#include "platform/ui/controls/Slider.hpp"

#include <algorithm>

namespace ui {

// std::clamp needs its lower bound not to exceed its upper one, which the inner max guarantees.
float Slider::clamp(float value) const { return std::clamp(value, minimum_, std::max(minimum_, maximum_)); }

void Slider::setValue(float value, bool) { value_ = clamp(value); }

void Slider::setMinimumValue(float minimum) {
  minimum_ = minimum;
  // Raising the minimum to 5 on a 0 to 1 range makes it 5 to 5.
  if (maximum_ < minimum_) maximum_ = minimum_;
  value_ = clamp(value_);
}

void Slider::setMaximumValue(float maximum) {
  maximum_ = maximum;
  if (minimum_ > maximum_) minimum_ = maximum_;
  value_ = clamp(value_);
}

void Slider::dragTo(float value, int steps) {
  steps = std::max(steps, 1);
  float start = value_;
  float target = clamp(value);
  for (int step = 1; step <= steps; ++step) {
    float next = start + (target - start) * static_cast<float>(step) / static_cast<float>(steps);
    // The last step assigns the target itself, so float rounding cannot leave the value just
    // short.
    value_ = step == steps ? target : clamp(next);
    if (continuous_) sendActions(ControlEvents::valueChanged);
  }
  if (!continuous_) sendActions(ControlEvents::valueChanged);
}

}  // namespace ui
