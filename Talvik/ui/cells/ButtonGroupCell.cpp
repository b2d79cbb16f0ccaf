/*
 * Fills a table row with a column of action buttons, one for each chat button, and passes taps on.
 * configure stores the message and rebuilds the column; the handler of each button leads back to
 * buttonTapped, which reports nothing unless that message is set. The handlers and the timed
 * unlock hold the cell and the buttons weakly, so they keep neither alive.
 */
#include "Talvik/ui/cells/ButtonGroupCell.hpp"

#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/controls/ImpactFeedbackGenerator.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

ButtonGroupCell::ButtonGroupCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)) {
  setupLayout();
}

void ButtonGroupCell::setupLayout() {
  const auto& content = contentView();
  const auto& stack = buttonStackView_;
  addConstrainedSubviews(*content, {stack});
  hangInRow(*stack, 8);
  // The column takes 0.66 of the content's width: in a row of 300 points it is 198 wide and runs
  // from 20 to 218, inside the trailing limit of 280.
  ui::LayoutConstraint::activate({
      stack->leadingAnchor().equalTo(content->leadingAnchor(), 20),
      stack->trailingAnchor().lessThanOrEqualTo(content->trailingAnchor(), -20),
      stack->widthAnchor().equalTo(content->widthAnchor(), 0.66, 0),
  });
  stack->setAxis(ui::LayoutAxis::vertical);
  stack->setSpacing(8);
  stack->setDistribution(ui::StackViewDistribution::fill);
}

void ButtonGroupCell::removeButtons() {
  // A copy of the list, because removing a view changes the stack's own list while the loop is
  // still walking.
  const auto buttons = buttonStackView_->subviews();
  for (const auto& view : buttons) view->removeFromSuperview();
}

void ButtonGroupCell::configure(const std::vector<ChatButton>& buttons, const std::shared_ptr<ChatMessage>& with) {
  message = with;
  // A second configure without a reuse in between must not stack the buttons twice.
  removeButtons();
  for (const auto& button : buttons) buttonStackView_->addArrangedSubview(makeButton(button));
}

std::shared_ptr<ActionButton> ButtonGroupCell::makeButton(const ChatButton& button) {
  auto actionButton = ActionButton::make();
  if (button.type == ButtonType::link) {
    actionButton->setTitle(button.label, frameworkImage("icon_link"));
  } else {
    actionButton->setTitle(button.label);
  }
  // A button selected earlier starts out disabled and stays so, since the timed unlock is started
  // only by a tap.
  if (button.hasBeenSelected) actionButton->setEnabled(false);
  // The handler owns a copy of the button's data, so it does not depend on the vector given to
  // configure. It holds the control weakly because the control owns the handler, and a strong
  // capture would keep both alive.
  setAction(*actionButton, ui::ControlEvents::primaryActionTriggered,
            [weakSelf = ui::Weak<ButtonGroupCell>(this), weakButton = ui::Weak<ActionButton>(actionButton), button] {
              auto* self = weakSelf.get();
              auto* tapped = weakButton.get();
              if (self && tapped) self->buttonTapped(button, *tapped);
            });
  return actionButton;
}

void ButtonGroupCell::buttonTapped(const ChatButton& button, ActionButton& actionButton) {
  // Without a message the tap is dropped entirely: no report, no haptic feedback and no lock.
  if (!message) return;
  if (auto receiver = delegate.lock()) receiver->didTapButton(button, *message);
  ui::ImpactFeedbackGenerator(ui::ImpactFeedbackStyle::light).impactOccurred();
  actionButton.setEnabled(false);
  // The button may be destroyed by a reuse or a new configure before the delay is over; the unlock
  // then does nothing.
  runOnMainAfter(tapLockSeconds, [weakButton = ui::Weak<ActionButton>(&actionButton)] {
    if (auto* again = weakButton.get()) again->setEnabled(true);
  });
}

void ButtonGroupCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  removeButtons();
}

}  // namespace talvik
