/*
 * Fills alerts and action sheets and plays the user's taps on them. The index and title forms of
 * tapAction only look up an action; the form taking an AlertAction checks it, dismisses the
 * controller and runs the handler.
 */
#include "platform/ui/screens/AlertController.hpp"

#include <algorithm>

#include "platform/foundation/Console.hpp"
#include "platform/ui/app/Identical.hpp"
#include "platform/graphics/Screen.hpp"

namespace ui {

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
  setTitle(std::move(title));
  // hidesPresenter() is false for this style, so the presenter gets no disappearance calls while
  // the alert is up.
  setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
}

bool AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
  if (!action) return false;
  bool hasCancel =
      std::any_of(actions_.begin(), actions_.end(), [](auto& a) { return a->style() == AlertActionStyle::cancel; });
  if (action->style() == AlertActionStyle::cancel && hasCancel) {
    platform::Console::print("AlertController can only have one action with a style of cancel; ignored \"" +
                             action->title() + "\"");
    return false;
  }
  actions_.push_back(action);
  return true;
}

// With equal titles, the action added first wins.
std::shared_ptr<AlertAction> AlertController::action(const std::string& title) const {
  auto found = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a->title() == title; });
  return found == actions_.end() ? nullptr : *found;
}

bool AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  if (style_ != AlertControllerStyle::alert) {
    platform::Console::print("Text fields can only be added to an alert controller of style alert");
    return false;
  }
  auto field = TextField::make();
  // Runs before the field joins textFields_, so the callback cannot find it there yet.
  if (configure) configure(*field);
  textFields_.push_back(field);
  return true;
}

std::shared_ptr<PopoverPresentationController> AlertController::popoverPresentationController() {
  bool regular = Screen::main().traitCollection().horizontalSizeClass == UserInterfaceSizeClass::regular;
  if (style_ != AlertControllerStyle::actionSheet || !regular) return nullptr;
  // Made on first request and then kept, so settings made on it last between calls.
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>();
  return popover_;
}

bool AlertController::tapAction(const AlertAction& tapped) {
  auto found = findIdentical(actions_, tapped);
  if (found == actions_.end() || !(*found)->isEnabled()) return false;
  auto action = *found;
  // The handler may release the last outside references, so the action and the controller are both
  // held until it returns.
  auto keepAlive = sharedAs<AlertController>();
  dismiss(true);
  // dismiss has already unlinked the controller from its presenter and only queued its final
  // steps, so the handler can present another one there.
  if (action->handler_) action->handler_(*action);
  return true;
}

bool AlertController::tapAction(std::size_t index) { return index < actions_.size() && tapAction(*actions_[index]); }

bool AlertController::tapAction(const std::string& title) {
  auto found = action(title);
  return found && tapAction(*found);
}

}  // namespace ui
