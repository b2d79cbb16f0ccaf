#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/Slider.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The number-in-a-range control of a form: a slider under a label that shows
// the value as a whole number. A step, when given, snaps the value to the
// multiples of the step counted from the minimum.
class AISlider : public ui::View {
public:
  struct Input {
    std::optional<float> min;
    std::optional<float> max;
    std::optional<float> value;
    std::optional<float> step;
  };

  explicit AISlider(ui::Rect frame = {});
  std::string typeName() const override { return "AISlider"; }

  // Setting the record applies it.
  void configure(const Input& input);
  const std::optional<Input>& input() const { return input_; }

  // The whole number a value shows as (truncated toward zero), or nothing for
  // a value that is not finite or lies outside the 64-bit range.
  static std::optional<std::int64_t> wholeNumber(double value);
  // A step that is zero, negative or not finite counts as none.
  static std::optional<float> usableStep(std::optional<float> step);

  const std::shared_ptr<ui::Label> sliderValue = ui::Label::make();
  const std::shared_ptr<ui::Slider> slider = ui::Slider::make();
  std::function<void(float)> valueChangedCallback;

private:
  void setupView();
  void handleValueChanged();
  void showValue(double value);

  std::optional<Input> input_;
  std::shared_ptr<ui::View> contentView_ = ui::View::make();
};

}  // namespace talvik
