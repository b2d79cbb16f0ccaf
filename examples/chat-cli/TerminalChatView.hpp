#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/ui/kit/ToolkitChatView.hpp"
#include "TerminalOutput.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace chatcli {

// The chat screen as the presenter sees it, drawn as lines: banners become
// one-line notices when they appear and go, and screens shown over the chat
// (alerts, the browser, previews) one line each. The message table needs
// nothing here: the transcript prints the session's list itself.
class TerminalChatView : public talvik::ToolkitChatView {
public:
  TerminalChatView(TerminalOutput& output, std::shared_ptr<ui::ViewController> screen);

  std::shared_ptr<ui::TextView> inputTextView() override { return input_; }

  // One line naming who types (the bot, or the agent of a hand-over) when
  // typing starts, none again until it has stopped, and none while no chat
  // is connected or connecting. It follows the user's own line that set it off.
  void showTypingIndicator(bool) override;
  void hideTypingIndicator() override { typingShown_ = false; }
  // The user sent something: a typing line waits until it is printed.
  void awaitOwnLine() { awaitingOwnLine_ = true; }
  void ownLineShown();
  void refreshMessages() override {}
  void scheduleDataSourceUpdate(const talvik::MessageList&) override {}
  void scrollToBottom(bool) override {}

  void openLink(const platform::URL& url) override;
  void didPressAttachmentButton() override;

  void setMaintenanceModeVisible(bool visible, std::shared_ptr<const talvik::MaintenanceAlert> model) override;
  void setNoInternetViewVisible(bool visible) override;
  void updateHandoverState(talvik::HandoverState state, std::optional<std::string> agentName) override;

  std::shared_ptr<ui::View> rootView() override { return screen_->view(); }
  void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) override;

  // The line a screen shown over the chat prints.
  static std::string describe(ui::ViewController& controller);

private:
  TerminalOutput& output_;
  std::shared_ptr<ui::ViewController> screen_;
  std::shared_ptr<ui::TextView> input_;
  bool maintenanceShown_ = false;
  bool offlineShown_ = false;
  void printTyping();

  bool typingShown_ = false;
  bool awaitingOwnLine_ = false;
  bool typingHeldBack_ = false;
  talvik::HandoverState handover_ = talvik::HandoverState::none;
  std::optional<std::string> agentName_;
};

}  // namespace chatcli
