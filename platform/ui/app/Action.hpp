#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Object.hpp"

namespace ui {

class Control;
class Image;

enum class MenuElementAttributes : unsigned { none = 0, disabled = 1, destructive = 2, hidden = 4 };
template <>
struct IsOptionSet<MenuElementAttributes> : std::true_type {};

enum class MenuElementState { off, on, mixed };

// An element of a menu: an action or a sub-menu.
class MenuElement : public Object {
public:
  explicit MenuElement(std::string title) : title_(std::move(title)) {}
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

private:
  std::string title_;
  std::shared_ptr<Image> image_;
};

// A closure with a title, run by controls, bar items and menus. The handler
// gets the action, whose sender() is the control that fired it while it runs;
// it must not own that control.
class Action : public MenuElement {
public:
  using Handler = std::function<void(Action&)>;

  static std::shared_ptr<Action> make(std::string title, Handler handler) {
    return std::make_shared<Action>(std::move(title), nullptr, std::string{}, MenuElementAttributes::none,
                                    std::move(handler));
  }
  static std::shared_ptr<Action> make(Handler handler) { return make(std::string{}, std::move(handler)); }

  Action(std::string title, std::shared_ptr<Image> image, std::string identifier, MenuElementAttributes attributes,
         Handler handler);

  const std::string& identifier() const { return identifier_; }
  MenuElementAttributes attributes() const { return attributes_; }
  void setAttributes(MenuElementAttributes attributes) { attributes_ = attributes; }
  MenuElementState state() const { return state_; }
  void setState(MenuElementState state) { state_ = state; }
  // The control that fired the running handler; null outside a call or when
  // the action came from a menu or bar item.
  Control* sender() const { return sender_.get(); }

  // Runs the handler (unless the action is disabled) with `sender`.
  void perform(Control* sender = nullptr);

private:
  std::string identifier_;
  MenuElementAttributes attributes_;
  MenuElementState state_ = MenuElementState::off;
  Handler handler_;
  Weak<Control> sender_;
};

class Menu : public MenuElement {
public:
  static std::shared_ptr<Menu> make(std::string title, std::vector<std::shared_ptr<MenuElement>> children) {
    return std::make_shared<Menu>(std::move(title), std::move(children));
  }
  Menu(std::string title, std::vector<std::shared_ptr<MenuElement>> children)
      : MenuElement(std::move(title)), children_(std::move(children)) {}

  const std::vector<std::shared_ptr<MenuElement>>& children() const { return children_; }
  // The first action with that title, searched depth-first.
  std::shared_ptr<Action> actionTitled(const std::string& title) const;

private:
  std::vector<std::shared_ptr<MenuElement>> children_;
};

enum class KeyModifierFlags : unsigned { none = 0, shift = 1, control = 2, alternate = 4, command = 8 };
template <>
struct IsOptionSet<KeyModifierFlags> : std::true_type {};

// A hardware-keyboard shortcut a controller offers.
struct KeyCommand {
  std::string title;
  std::string input;
  KeyModifierFlags modifiers = KeyModifierFlags::none;
  std::string action;  // the name of the action it triggers
  std::string discoverabilityTitle;
  bool operator==(const KeyCommand&) const = default;
};

}  // namespace ui
