/*
 * Records the state of one process-wide editing menu and draws nothing: showing stores the target
 * and rectangle, hiding leaves both and the items in place, and resetting clears everything.
 */
#include "platform/ui/text/MenuController.hpp"

#include "platform/ui/app/View.hpp"

namespace ui {

MenuController& MenuController::shared() {
  static MenuController* controller = new MenuController();  // lives as long as the process
  return *controller;
}

void MenuController::showMenu(View& targetView, Rect targetRect) {
  target_ = &targetView;
  targetRect_ = targetRect;
  visible_ = true;
}

void MenuController::hideMenu(View* fromView) {
  (void)fromView;
  visible_ = false;
}

void MenuController::reset() {
  items_.clear();
  visible_ = false;
  target_ = nullptr;
  targetRect_ = {};
}

}  // namespace ui
