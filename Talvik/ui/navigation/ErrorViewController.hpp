#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// "Failed to start chat." with a "Try again" button that loads the settings
// and connects again, and a "Close" button.
class ErrorViewController : public ui::ViewController {
public:
  ErrorViewController() = default;
  ErrorViewController(std::optional<std::string> nibName, std::optional<std::string> bundle)
      : ui::ViewController(std::move(nibName), std::move(bundle)) {}
  std::string typeName() const override { return "ErrorViewController"; }

  void viewDidLoad() override;
  void closeButtonTapped();

  const std::shared_ptr<ui::Label>& titleLabel();
  const std::shared_ptr<ActionButton>& retryButton();

private:
  void installRetryAction();

  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ActionButton> retryButton_;
};

}  // namespace talvik
