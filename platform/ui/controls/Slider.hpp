/*
 * Holds a slider's value, range, continuous flag and optional tint colours. The three numbers
 * depend on each other, so their setters are defined out of line and clamp again, while the flag
 * and the colours are stored as given. A new slider runs from 0 to 1, starts at 0 and is
 * continuous.
 */
#pragma once

#include "platform/ui/app/Control.hpp"

namespace ui {

// The value always stays within [minimumValue, maximumValue].
class Slider : public Control {
public:
  explicit Slider(Rect frame = {}) : Control(frame) {}
  static std::shared_ptr<Slider> make(Rect frame = {}) { return std::make_shared<Slider>(frame); }
  std::string typeName() const override { return "Slider"; }

  float value() const { return value_; }
  // `animated` has no effect: the value jumps at once, and no action is sent.
  void setValue(float value, bool animated = false);
  float minimumValue() const { return minimum_; }
  void setMinimumValue(float minimum);
  float maximumValue() const { return maximum_; }
  void setMaximumValue(float maximum);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  // An empty optional means that no tint has been set; the same holds for the other two colours.
  const std::optional<Color>& minimumTrackTintColor() const { return minimumTrackTint_; }
  void setMinimumTrackTintColor(std::optional<Color> color) { minimumTrackTint_ = std::move(color); }
  const std::optional<Color>& maximumTrackTintColor() const { return maximumTrackTint_; }
  void setMaximumTrackTintColor(std::optional<Color> color) { maximumTrackTint_ = std::move(color); }
  const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> color) { thumbTint_ = std::move(color); }

  // A user drag to `value`: value-changed fires for each step when continuous,
  // once at the end otherwise.
  void dragTo(float value, int steps = 1);

private:
  float clamp(float value) const;
  float value_ = 0;
  float minimum_ = 0;
  float maximum_ = 1;
  bool continuous_ = true;
  std::optional<Color> minimumTrackTint_;
  std::optional<Color> maximumTrackTint_;
  std::optional<Color> thumbTint_;
};

}  // namespace ui
