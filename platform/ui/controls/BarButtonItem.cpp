/*
 * Builds bar items through factories that each fill in only their own fields, and turns a press
 * into at most one effect, tried in a fixed order.
 */
#include "platform/ui/controls/BarButtonItem.hpp"

#include "platform/ui/app/Control.hpp"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style) {
  auto item = std::make_shared<BarButtonItem>();
  item->title_ = std::move(title);
  item->style_ = style;
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem,
                                                             std::shared_ptr<Action> primaryAction) {
  auto item = std::make_shared<BarButtonItem>();
  item->systemItem_ = systemItem;
  item->primaryAction_ = std::move(primaryAction);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView_ = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withPrimaryAction(std::shared_ptr<Action> action) {
  auto item = std::make_shared<BarButtonItem>();
  // An empty action title leaves title_ unset instead of holding an empty string. The title is
  // read before the action is moved from.
  if (action && !action->title().empty()) item->title_ = action->title();
  item->primaryAction_ = std::move(action);
  return item;
}

bool BarButtonItem::press() {
  if (!enabled_) return false;
  // The handler may drop the last outside reference to this item, so a strong one is held until
  // the press ends.
  auto keepAlive = sharedAs<BarButtonItem>();
  if (primaryAction_) {
    primaryAction_->perform();
    return true;
  }
  // With the target gone, the press falls through to the custom view.
  if (targetAction_ && !targetLifetime_.expired()) {
    targetAction_();
    return true;
  }
  if (auto control = std::dynamic_pointer_cast<Control>(customView_); control && control->isEnabled()) {
    control->sendActions(ControlEvents::touchUpInside | ControlEvents::primaryActionTriggered);
    return true;
  }
  return false;
}

Point& BarButtonItem::backTitleAdjustment() {
  // One offset shared by the whole process, created on first use.
  static Point offset;
  return offset;
}

}  // namespace ui
