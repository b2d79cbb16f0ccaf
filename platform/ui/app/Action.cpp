/*
 * Runs an action's handler with its sender set for the duration of the call, and finds actions in
 * nested menus by title.
 */
#include "platform/ui/app/Action.hpp"

#include "platform/ui/app/Control.hpp"

namespace ui {

Action::Action(std::string title, std::shared_ptr<Image> image, std::string identifier,
               MenuElementAttributes attributes, Handler handler)
    : MenuElement(std::move(title)),
      identifier_(std::move(identifier)),
      attributes_(attributes),
      handler_(std::move(handler)) {
  setImage(std::move(image));
}

void Action::perform(Control* sender) {
  if (!handler_ || contains(attributes_, MenuElementAttributes::disabled)) return;
  // Restoring the earlier sender lets a handler perform the same action again: once the inner call
  // returns, the outer one sees its own sender.
  Weak<Control> previous = sender_;
  sender_ = sender;
  // The handler may drop the last reference to this action.
  auto keepAlive = sharedAs<Action>();
  handler_(*this);
  sender_ = previous;
}

std::shared_ptr<Action> Menu::actionTitled(const std::string& title) const {
  for (const auto& child : children_) {
    if (auto action = std::dynamic_pointer_cast<Action>(child); action && action->title() == title) return action;
    // A sub-menu is searched completely before the next sibling; its own title is not compared.
    if (auto menu = std::dynamic_pointer_cast<Menu>(child))
      if (auto found = menu->actionTitled(title)) return found;
  }
  return nullptr;
}

}  // namespace ui
