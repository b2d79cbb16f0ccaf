/*
 * Holds what one controller contributes to a navigation bar: its title, back button settings and
 * the buttons on each side. ViewController makes its item on first use and passes title changes on
 * to it. The setters only store values, and no bar is notified.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/BarButtonItem.hpp"

namespace ui {

// The first value cannot be called plain default, which is a C++ keyword.
enum class BackButtonDisplayMode { defaultMode, generic, minimal };
enum class LargeTitleDisplayMode { automatic, always, never };

// What a controller shows in the navigation bar while it is on top.
class NavigationItem : public Object {
public:
  explicit NavigationItem(std::optional<std::string> title = std::nullopt) : title_(std::move(title)) {}

  // No title and an empty title are different values here.
  const std::optional<std::string>& title() const { return title_; }
  // Changes the item alone. ViewController::setTitle updates both the controller's title and this
  // one.
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view); }
  const std::optional<std::string>& backButtonTitle() const { return backButtonTitle_; }
  void setBackButtonTitle(std::optional<std::string> title) { backButtonTitle_ = std::move(title); }
  BackButtonDisplayMode backButtonDisplayMode() const { return backButtonDisplayMode_; }
  void setBackButtonDisplayMode(BackButtonDisplayMode mode) { backButtonDisplayMode_ = mode; }
  LargeTitleDisplayMode largeTitleDisplayMode() const { return largeTitleDisplayMode_; }
  void setLargeTitleDisplayMode(LargeTitleDisplayMode mode) { largeTitleDisplayMode_ = mode; }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides) { hidesBackButton_ = hides; }

  using Items = std::vector<std::shared_ptr<BarButtonItem>>;
  const Items& leftBarButtonItems() const { return left_; }
  // Replaces the whole side; an empty list clears it.
  void setLeftBarButtonItems(Items items, bool animated = false);
  const Items& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(Items items, bool animated = false);
  // The first of the side's items, or null when there are none.
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  // Replaces the whole list too: with two items on the left, setting one leaves just that one.
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  // Whether the last change of the items asked for animation.
  bool lastItemsChangeAnimated() const { return lastAnimated_; }

private:
  std::optional<std::string> title_;
  std::shared_ptr<View> titleView_;
  std::optional<std::string> backButtonTitle_;
  BackButtonDisplayMode backButtonDisplayMode_ = BackButtonDisplayMode::defaultMode;
  LargeTitleDisplayMode largeTitleDisplayMode_ = LargeTitleDisplayMode::automatic;
  bool hidesBackButton_ = false;
  Items left_;
  Items right_;
  // One flag serves both sides. An animated change on the left followed by a plain one on the
  // right leaves it false.
  bool lastAnimated_ = false;
};

}  // namespace ui
