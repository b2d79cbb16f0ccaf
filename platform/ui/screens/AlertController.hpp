#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text/TextField.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

enum class AlertActionStyle { default_, cancel, destructive };
enum class AlertControllerStyle { actionSheet, alert };

class AlertAction : public Object {
public:
  using Handler = std::function<void(AlertAction&)>;
  AlertAction(std::string title, AlertActionStyle style, Handler handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
  static std::shared_ptr<AlertAction> make(std::string title, AlertActionStyle style = AlertActionStyle::default_,
                                           Handler handler = nullptr) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
  }

  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool hasHandler() const { return static_cast<bool>(handler_); }

private:
  friend class AlertController;
  std::string title_;
  AlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};

// An alert or action sheet. It shows over its presenter without hiding it.
// A tap on an action dismisses the alert, then runs the action's handler.
class AlertController : public ViewController {
public:
  AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);
  static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                               AlertControllerStyle style = AlertControllerStyle::alert) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
  }
  std::string typeName() const override { return "AlertController"; }

  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
  AlertControllerStyle preferredStyle() const { return style_; }

  // A second cancel action is refused with a console line; the first one stays.
  bool addAction(const std::shared_ptr<AlertAction>& action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  std::shared_ptr<AlertAction> action(const std::string& title) const;
  const std::shared_ptr<AlertAction>& preferredAction() const { return preferredAction_; }
  void setPreferredAction(std::shared_ptr<AlertAction> action) { preferredAction_ = std::move(action); }

  // Only alerts take text fields; an action sheet refuses them.
  bool addTextField(const std::function<void(TextField&)>& configure = nullptr);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // Action sheets point at a source when the screen is regular-width.
  std::shared_ptr<PopoverPresentationController> popoverPresentationController() override;

  // The user taps an action (enabled actions only). Answers whether it ran.
  bool tapAction(const AlertAction& action);
  bool tapAction(std::size_t index);
  bool tapAction(const std::string& title);

private:
  std::optional<std::string> message_;
  AlertControllerStyle style_;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::shared_ptr<AlertAction> preferredAction_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  std::shared_ptr<PopoverPresentationController> popover_;
};

}  // namespace ui
