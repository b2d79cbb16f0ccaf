/*
 * Keeps the chosen option as text and redraws the option column from it. A tap goes through
 * optionViewTapped to selectOption and then to valueChangedCallback, while configure and direct
 * calls of selectOption change the choice without a callback.
 */
#include "Talvik/ui/forms/AIRadioButton.hpp"

#include "Talvik/ui/forms/ComponentBase.hpp"

namespace talvik {

static_assert(ComponentBase<AIRadioButton>);

AIRadioButton::AIRadioButton(ui::Rect frame) : ui::View(frame) { options_.install(*this); }

void AIRadioButton::configure(const Input& input) {
  input_ = input;
  selectedOption_ = input.selectedOption;
  options_.rebuild(input.options, "radio-button",
                   [weakSelf = ui::Weak<AIRadioButton>(this)](const std::string& option) {
                     if (auto* self = weakSelf.get()) self->optionViewTapped(option);
                   });
  if (selectedOption_) selectOption(*selectedOption_);
}

void AIRadioButton::selectOption(const std::string& option) {
  selectedOption_ = option;
  // Rows are matched by text, so an option that equals no row leaves them all unfilled.
  options_.setImages(
      [&option](const std::string& rowOption) { return rowOption == option ? "radio-button-filled" : "radio-button"; });
}

void AIRadioButton::optionViewTapped(const std::string& option) {
  selectOption(option);
  if (valueChangedCallback) valueChangedCallback(option);
}

}  // namespace talvik
