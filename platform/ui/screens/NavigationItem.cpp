/*
 * Stores the bar buttons of each side; the single-item setters go through the list setters, which
 * also record the animation flag.
 */
#include "platform/ui/screens/NavigationItem.hpp"

namespace ui {

void NavigationItem::setLeftBarButtonItems(Items items, bool animated) {
  left_ = std::move(items);
  lastAnimated_ = animated;
}

void NavigationItem::setRightBarButtonItems(Items items, bool animated) {
  right_ = std::move(items);
  lastAnimated_ = animated;
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  // A null item clears the side instead of leaving a null entry in the list.
  setLeftBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  setRightBarButtonItems(item ? Items{std::move(item)} : Items{}, animated);
}

}  // namespace ui
