#pragma once

#include <memory>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/model/settings/MaintenanceAlert.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "Talvik/ui/kit/StatusBarProtocol.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik {

// The white card with the maintenance notice of the remote settings in the
// chat's language, an optional link button and a close button. Closing it
// records that the user dismissed the notice and posts
// "maintenanceAlertDismissed"; the card stays until the chat screen hides it.
// Main thread only.
class MaintenanceModeView : public StatusBarProtocol {
public:
  // `chat` is the chat whose language the notice is shown in.
  explicit MaintenanceModeView(ChatContext chat, ui::Rect frame = {});
  std::string typeName() const override { return "MaintenanceModeView"; }

  StatusBarPriority priority() const override { return StatusBarPriority::critical; }

  // Fills the card from `model` in the client's current language ("en" without one).
  void applyModel();
  // Opens the link address the button carries, when it is a URL the system can open.
  void actionButtonTapped();
  void closeButtonTapped();

  const std::shared_ptr<ui::View>& cardView();
  const std::shared_ptr<ui::StackView>& contentStackView();
  const std::shared_ptr<ui::Label>& infoLabel();
  const std::shared_ptr<ActionButton>& actionButton();
  const std::shared_ptr<ui::Button>& closeButton();

  std::shared_ptr<const MaintenanceAlert> model;

private:
  const ChatContext chat_;
  std::shared_ptr<ui::View> cardView_;
  std::shared_ptr<ui::StackView> contentStackView_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::shared_ptr<ActionButton> actionButton_;
  std::shared_ptr<ui::Button> closeButton_;
};

}  // namespace talvik
