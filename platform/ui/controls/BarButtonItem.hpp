/*
 * Describes a bar item as data plus a press() entry point that runs its behavior. The setters are
 * independent: giving an item a custom view or an action leaves its title, image and system item
 * in place. Handlers are held in two ways: the primary action is owned, while the target of a
 * target-action pair is only watched. That lets a screen own an item that calls back into it
 * without forming a cycle.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/Action.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

namespace ui {

class View;

enum class BarButtonSystemItem {
  done,
  cancel,
  edit,
  save,
  add,
  flexibleSpace,
  fixedSpace,
  compose,
  reply,
  action,
  organize,
  bookmarks,
  search,
  refresh,
  stop,
  camera,
  trash,
  play,
  pause,
  rewind,
  fastForward,
  undo,
  redo,
  close
};
enum class BarButtonItemStyle { plain, done };

// An item of a navigation bar: a title or image with a primary action or a
// target-action pair, a system item, a menu, or a custom view.
class BarButtonItem : public Object {
public:
  BarButtonItem() = default;
  static std::shared_ptr<BarButtonItem> withTitle(std::string title,
                                                  BarButtonItemStyle style = BarButtonItemStyle::plain);
  static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item,
                                                       std::shared_ptr<Action> primaryAction = nullptr);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
  static std::shared_ptr<BarButtonItem> withPrimaryAction(std::shared_ptr<Action> action);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  // Chosen through withSystemItem() alone; there is no setter, and other items answer empty.
  const std::optional<BarButtonSystemItem>& systemItem() const { return systemItem_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
  const std::shared_ptr<Action>& primaryAction() const { return primaryAction_; }
  void setPrimaryAction(std::shared_ptr<Action> action) { primaryAction_ = std::move(action); }
  // Stored for readers of the item; press() does not consult it.
  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }

  // Replaces any earlier pair. T is deduced from both arguments, so a method inherited from a base
  // class needs T spelled out, and const methods don't match. A null target leaves the lifetime
  // expired, which makes press() skip the pair.
  template <class T>
  void setTarget(const std::shared_ptr<T>& target, void (T::*method)()) {
    std::weak_ptr<T> weak = target;
    target_ = target.get();
    targetLifetime_ = target;
    // Captures the weak pointer, not the shared one, so the item doesn't keep its target alive.
    // The lock then holds the target for the length of the call.
    targetAction_ = [weak, method] {
      if (auto strong = weak.lock()) ((*strong).*method)();
    };
  }
  // Checks the lifetime first, so a destroyed target reads as null and the stale address is never
  // handed out. The result serves for identity comparison, since its type is erased.
  const void* target() const { return targetLifetime_.expired() ? nullptr : target_; }

  // A press: the primary action, else the target-action pair, else a tap on
  // the custom view. Disabled items do nothing. Answers whether anything ran.
  bool press();

  // The appearance-wide offset of back-button titles.
  static Point backButtonTitlePositionAdjustment() { return backTitleAdjustment(); }
  // Affects all items at once, as the offset belongs to no single one.
  static void setBackButtonTitlePositionAdjustment(Point offset) { backTitleAdjustment() = offset; }

private:
  static Point& backTitleAdjustment();

  std::optional<std::string> title_;
  std::shared_ptr<Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::plain;
  std::optional<BarButtonSystemItem> systemItem_;
  std::shared_ptr<View> customView_;
  // Takes precedence in press(): while this is set, neither the target-action pair nor the custom
  // view is reached.
  std::shared_ptr<Action> primaryAction_;
  std::shared_ptr<Menu> menu_;
  std::optional<Color> tintColor_;
  bool enabled_ = true;
  std::optional<std::string> accessibilityLabel_;
  // A raw address without ownership, meaningful only while targetLifetime_ has not expired.
  const void* target_ = nullptr;
  // Typed as void so that targets of any class fit in one field; it still tracks the original
  // object's lifetime.
  std::weak_ptr<void> targetLifetime_;
  std::function<void()> targetAction_;
};

}  // namespace ui
