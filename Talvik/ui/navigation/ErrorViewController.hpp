#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

class TalvikChatClient;

// "Failed to start chat." with a "Try again" button that loads the settings
// and connects again, and a "Close" button.
class ErrorViewController : public ui::ViewController {
public:
  // Which client a retry starts again; read at the tap.
  using ClientSource = std::function<std::shared_ptr<TalvikChatClient>()>;

  // Made by the host without a chat: a retry reaches the running chat's client.
  ErrorViewController();
  ErrorViewController(std::optional<std::string> nibName, std::optional<std::string> bundle);
  explicit ErrorViewController(ClientSource client) : client_(std::move(client)) {}
  std::string typeName() const override { return "ErrorViewController"; }

  void viewDidLoad() override;
  void closeButtonTapped();

  const std::shared_ptr<ui::Label>& titleLabel();
  const std::shared_ptr<ActionButton>& retryButton();

private:
  void installRetryAction();

  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ActionButton> retryButton_;
  const ClientSource client_;
};

}  // namespace talvik
