#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

class View;

// An item of the editing menu: its title and the name of the action it
// sends to the first responder.
struct MenuItem {
  std::string title;
  std::string action;
  bool operator==(const MenuItem&) const = default;
};

// The editing menu (copy, paste, own items) shown over a view.
class MenuController {
public:
  static MenuController& shared();

  const std::vector<MenuItem>& menuItems() const { return items_; }
  void setMenuItems(std::vector<MenuItem> items) { items_ = std::move(items); }
  bool isMenuVisible() const { return visible_; }
  void showMenu(View& targetView, Rect targetRect);
  void hideMenu(View* fromView = nullptr);
  View* targetView() const { return target_.get(); }
  Rect targetRect() const { return targetRect_; }
  void reset();

private:
  MenuController() = default;
  std::vector<MenuItem> items_;
  bool visible_ = false;
  Weak<View> target_;
  Rect targetRect_;
};

}  // namespace ui
