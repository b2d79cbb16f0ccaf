/*
 * Keeps the ticked options as a set of strings and draws the checkbox images from that set.
 * configure() refills the set and rebuilds the rows; a tap reaches optionViewTapped(), which
 * toggles the option, redraws and then reports. Options are matched by text, so two equal entries
 * share one tick.
 */
#include "Talvik/ui/forms/AICheckBox.hpp"

#include <algorithm>

#include "Talvik/ui/forms/ComponentBase.hpp"

namespace talvik {

static_assert(ComponentBase<AICheckBox>);

AICheckBox::AICheckBox(ui::Rect frame) : ui::View(frame) { options_.install(*this); }

void AICheckBox::configure(const Input& input) {
  input_ = input;
  selectedOptions_.clear();
  if (input.selectedOptions) selectedOptions_.insert(input.selectedOptions->begin(), input.selectedOptions->end());
  options_.rebuild(input.options, "checkbox-unchecked",
                   [weakSelf = ui::Weak<AICheckBox>(this)](const std::string& option) {
                     if (auto* self = weakSelf.get()) self->optionViewTapped(option);
                   });
  // The rebuilt rows start with the unchecked image, so preselected options get their tick here.
  updateOptionImages();
}

void AICheckBox::updateOptionImages() {
  options_.setImages([this](const std::string& option) {
    return selectedOptions_.contains(option) ? "checkbox-checked" : "checkbox-unchecked";
  });
}

void AICheckBox::optionViewTapped(const std::string& option) {
  // erase() returns the number removed: 1 means the option was ticked and is now off, 0 means it
  // has to be added.
  if (!selectedOptions_.erase(option)) selectedOptions_.insert(option);
  updateOptionImages();
  if (valueChangedCallback) valueChangedCallback(orderedSelection());
}

// Listed options {B, A, B} with {A, B, Z} ticked give B, A, Z: the second B is dropped by add(),
// and Z, which is not listed, follows in the set's sorted order.
std::vector<std::string> AICheckBox::orderedSelection() const {
  std::vector<std::string> ordered;
  const auto add = [&ordered](const std::string& option) {
    if (std::find(ordered.begin(), ordered.end(), option) == ordered.end()) ordered.push_back(option);
  };
  if (input_) {
    for (const auto& option : input_->options) {
      if (selectedOptions_.contains(option)) add(option);
    }
  }
  for (const auto& option : selectedOptions_) add(option);
  return ordered;
}

}  // namespace talvik
