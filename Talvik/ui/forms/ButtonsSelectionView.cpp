/*
 * Builds a toggle button for each given text and tracks which ones are chosen. A button's tag, set
 * when it is made, ties it to its text: a tap reaches buttonTapped(), which edits
 * selectedButtons_, and selectedIndices() turns that list into tags for onSelection. The owner can
 * turn a reported index back into text with titleAt(). Both button lists share ownership of the
 * same buttons, so configure() empties them together.
 */
#include "Talvik/ui/forms/ButtonsSelectionView.hpp"

#include <algorithm>

#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

ButtonsSelectionView::ButtonsSelectionView() : titleLabel(makeFeedbackTitleLabel("")) {
  scrollView->setAlwaysBounceHorizontal(false);
  scrollView->setAlwaysBounceVertical(true);
  scrollView->setShowsHorizontalScrollIndicator(false);
  scrollView->setShowsVerticalScrollIndicator(true);
  placeTitleAbove(*this, titleLabel, scrollView);
  addConstrainedSubviews(*scrollView, {flowLayoutView});
  pinToEdges(*flowLayoutView, *scrollView->contentLayoutGuide());
  // The content takes its width from the visible frame, not from the buttons, so they wrap into
  // rows and the page scrolls only vertically.
  ui::LayoutConstraint::activate({
      scrollView->bottomAnchor().equalTo(bottomAnchor()),
      flowLayoutView->widthAnchor().equalTo(scrollView->frameLayoutGuide()->widthAnchor()),
  });
}

void ButtonsSelectionView::configure(const std::string& title, const std::vector<std::string>& buttonTitles) {
  data_ = ButtonsSelectionData{title, buttonTitles};
  titleLabel->setText(title);
  // Loops over a copy, because removing a view changes the list of subviews being walked.
  for (const auto& view : std::vector(flowLayoutView->subviews())) view->removeFromSuperview();
  buttons_.clear();
  selectedButtons_.clear();
  for (std::size_t index = 0; index < buttonTitles.size(); ++index) {
    buttons_.push_back(makeButton(buttonTitles[index], static_cast<int>(index)));
    flowLayoutView->addSubview(buttons_.back());
  }
  flowLayoutView->invalidateIntrinsicContentSize();
  flowLayoutView->setNeedsLayout();
  flowLayoutView->layoutIfNeeded();
}

std::shared_ptr<ui::Button> ButtonsSelectionView::makeButton(const std::string& title, int index) {
  auto button = ui::Button::make(ui::ButtonType::system);
  button->setTitle(title);
  button->setTag(index);
  button->setBackgroundColor(ui::Color::white());
  button->layer()->setCornerRadius(8);
  button->layer()->setBorderWidth(1.0);
  button->layer()->setBorderColor(ui::Color::lightGray());
  button->setTitleColor(ui::Color::black());
  button->setContentEdgeInsets({8, 12, 8, 12});
  const ui::Weak<ButtonsSelectionView> weakSelf(this);
  // The view owns the button and the button owns this action, so the view is captured weakly to
  // avoid a cycle.
  addAction(*button, ui::ControlEvents::touchUpInside, [weakSelf](ui::Control& sender) {
    if (auto* self = weakSelf.get()) self->buttonTapped(sender);
  });
  return button;
}

// Toggles one button. With maxSelection 2 and buttons 0 and 3 chosen, a tap on 5 changes nothing
// and reports nothing; a tap on 0 reports {3}, and a tap on 5 then reports {3, 5}.
void ButtonsSelectionView::buttonTapped(ui::Control& sender) {
  auto chosen = std::find_if(selectedButtons_.begin(), selectedButtons_.end(),
                             [&](const auto& button) { return button.get() == &sender; });
  if (chosen != selectedButtons_.end()) {
    sender.setBackgroundColor(ui::Color::white());
    selectedButtons_.erase(chosen);
  } else {
    // The limit is checked only when adding, so a chosen button can be released even when the
    // limit is reached.
    if (maxSelection && selectedButtons_.size() >= *maxSelection) return;
    // Finds the shared pointer that belongs to the sender. A control that is not among the present
    // buttons, such as one from before the last configure(), is ignored.
    auto button = std::find_if(buttons_.begin(), buttons_.end(),
                               [&](const auto& candidate) { return candidate.get() == &sender; });
    if (button == buttons_.end()) return;
    sender.setBackgroundColor(ui::Color::lightGray());
    selectedButtons_.push_back(*button);
  }
  if (onSelection) onSelection(selectedIndices());
}

std::vector<int> ButtonsSelectionView::selectedIndices() const {
  std::vector<int> indices;
  indices.reserve(selectedButtons_.size());
  for (const auto& button : selectedButtons_) indices.push_back(button->tag());
  return indices;
}

std::optional<std::string> ButtonsSelectionView::titleAt(int index) const {
  // Before the first configure() there is no data, and each index gives nothing.
  if (!data_ || index < 0 || index >= static_cast<int>(data_->buttonTitles.size())) return std::nullopt;
  return data_->buttonTitles[static_cast<std::size_t>(index)];
}

}  // namespace talvik
