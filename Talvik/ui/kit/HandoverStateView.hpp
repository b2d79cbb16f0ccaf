#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/HandoverState.hpp"
#include "Talvik/ui/kit/StatusBarProtocol.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// The banner shown while the chat is handed over to a human agent: waiting in
// the agent queue (with a leave-queue button that waits 5 s for a second tap
// that undoes it, and returns to the queue texts when leaving fails), then chatting with the agent (with a button that
// ends the hand-over once the user confirms). Main thread only.
class HandoverStateView : public StatusBarProtocol {
public:
  static constexpr double leaveQueueDelay = 5.0;

  // `chat` is the chat whose hand-over it shows.
  explicit HandoverStateView(ChatContext chat, ui::Rect frame = {});
  std::string typeName() const override { return "HandoverStateView"; }

  StatusBarPriority priority() const override { return StatusBarPriority::medium; }

  void setupButtonAction();
  // Shows the texts of handoverState and agentName.
  void updateContent();
  // Underlines the button's title.
  void updateButtonTitle();
  void buttonTapped();

  const std::shared_ptr<ui::Label>& infoLabel();
  const std::shared_ptr<ui::Button>& buttonAction();

  std::optional<HandoverState> handoverState;
  std::optional<std::string> agentName;
  std::shared_ptr<platform::dispatch::Timer> timer;
  std::optional<std::string> originalTitle;
  std::optional<std::string> originalButtonTitle;
  bool leaveHandoverQueueInProgress = false;

private:
  void setupConstraints();
  void setButtonTitle(std::optional<std::string> title);
  void confirmEndingHandover();
  void startLeavingQueue();
  void sendLeaveRequest();
  void leaveRequestFailed();
  void undoLeavingQueue();
  void cancelLeavingQueue();

  const ChatContext chat_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::shared_ptr<ui::Button> buttonAction_;
};

}  // namespace talvik
