/*
 * Puts a label above a slider and keeps the two in step. configure() stores the settings and
 * applies those that are present, while handleValueChanged() runs on a change of the slider, snaps
 * the value, hands it to valueChangedCallback and then has the label updated. Both paths write the
 * label through showValue(). The step is read from the stored input_ at every change, so it
 * matters long after configure() has returned.
 */
#include "Talvik/ui/forms/AISlider.hpp"

#include <cmath>

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/forms/ComponentBase.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

static_assert(ComponentBase<AISlider>);

AISlider::AISlider(ui::Rect frame) : ui::View(frame) {
  contentView_->setBackgroundColor(ui::Color::clear());
  contentView_->setTag(1);
  contentView_->setClipsToBounds(false);
  contentView_->setUserInteractionEnabled(true);
  sliderValue->setBackgroundColor(ui::Color::clear());
  sliderValue->setTextColor(ui::Color::black());
  sliderValue->setFont(ui::Font::system(16));
  sliderValue->setText("");
  slider->setBackgroundColor(ui::Color::clear());
  if (auto tint = ThemeManager::shared()->currentTheme()->buttonBackground()) slider->setTintColor(tint);
  slider->setContinuous(true);
  setupView();
}

void AISlider::setupView() {
  if (!fillWithContent(*this, contentView_)) return;
  setBackgroundColor(ui::Color::clear());
  addConstrainedSubviews(*contentView_, {slider, sliderValue});
  // The slider belongs to this view and holds the action, so a strong capture here would make the
  // two keep each other alive.
  setAction(*slider, ui::ControlEvents::valueChanged, [weakSelf = ui::Weak<AISlider>(this)] {
    if (auto* self = weakSelf.get()) self->handleValueChanged();
  });
  pinEdges(*sliderValue, *contentView_, {Edge::top, Edge::leading});
  pinEdges(*slider, *contentView_, {Edge::leading, Edge::trailing});
  ui::LayoutConstraint::activate({
      sliderValue->heightAnchor().equalToConstant(20),
      slider->topAnchor().equalTo(sliderValue->bottomAnchor()),
      slider->bottomAnchor().equalTo(contentView_->bottomAnchor(), -4),
  });
}

std::optional<std::int64_t> AISlider::wholeNumber(double value) {
  // 2^63 itself is already out of range; every double below it converts.
  constexpr double limit = 9223372036854775808.0;
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  // The two bounds differ on purpose: -2^63 fits a 64-bit integer and passes, 2^63 does not and is
  // refused.
  if (whole >= limit || whole < -limit) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::optional<float> AISlider::usableStep(std::optional<float> step) {
  if (!step || !std::isfinite(*step) || *step <= 0) return std::nullopt;
  return step;
}

// A value without a whole-number form leaves the label's earlier text standing.
void AISlider::showValue(double value) {
  if (auto whole = wholeNumber(value)) sliderValue->setText(std::to_string(*whole));
}

void AISlider::configure(const Input& input) {
  // The whole record is replaced, so a later input without a step ends the snapping, while one
  // without a minimum or maximum keeps the slider's present bound.
  input_ = input;
  // The range goes in before the value, so that the value is set against the new bounds.
  if (input.min) slider->setMinimumValue(*input.min);
  if (input.max) slider->setMaximumValue(*input.max);
  if (input.value) {
    slider->setValue(*input.value);
    showValue(*input.value);
  }
  if (usableStep(input.step)) slider->setContinuous(true);
}

void AISlider::handleValueChanged() {
  if (auto step = input_ ? usableStep(input_->step) : std::nullopt) {
    const double origin = slider->minimumValue();
    // Steps are counted from the minimum, not from zero: with minimum 1, step 4 and the slider at
    // 8, 7 / 4 = 1.75 rounds to 2, which snaps to 1 + 2 * 4 = 9.
    const double steps = std::round((static_cast<double>(slider->value()) - origin) / *step);
    const double snapped = origin + steps * *step;
    if (std::isfinite(snapped)) slider->setValue(static_cast<float>(snapped));
  }
  // Read back after the snapping, so the callback and the label get the same snapped value.
  const float value = slider->value();
  if (valueChangedCallback) valueChangedCallback(value);
  runOnMain([weakSelf = ui::Weak<AISlider>(this), value] {
    if (auto* self = weakSelf.get()) self->showValue(value);
  });
}

}  // namespace talvik
