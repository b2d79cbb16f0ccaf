#pragma once

#include <cstddef>
#include <memory>

#include "Talvik/client/ChatPresentation.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "TerminalChatView.hpp"
#include "TerminalOutput.hpp"
#include "platform/ui/app/Window.hpp"

namespace chatcli {

// Where the client shows its chat screen in this host: a key window whose
// root stands for the screen, the terminal chat view and the presenter that
// serves it. Whatever is shown over the screen prints one line and is put
// away again, so the next alert or browser can show. Main queue only.
class TerminalChatScreen : public talvik::ChatPresentation {
public:
  explicit TerminalChatScreen(TerminalOutput& output);
  ~TerminalChatScreen() override;

  // Builds the screen once; a chat shown again keeps it.
  void presentChat(talvik::BehaviorTypeEnum behaviorType) override;
  void closeChat() override;

  // Null while no chat is shown.
  const std::shared_ptr<talvik::ChatPresenter>& presenter() const { return presenter_; }
  const std::shared_ptr<TerminalChatView>& view() const { return view_; }
  // How many alerts were shown over the chat so far.
  std::size_t alertsShown() const { return *alertsShown_; }
  // How many of them said a sent text was given up.
  std::size_t sendsFailed() const { return *sendsFailed_; }
  // How many said something the user sent, pressed or picked failed.
  std::size_t failuresShown() const { return *failuresShown_; }

private:
  class Window;

  TerminalOutput& output_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<std::size_t> alertsShown_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::size_t> sendsFailed_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::size_t> failuresShown_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<TerminalChatView> view_;
  std::shared_ptr<talvik::ChatPresenter> presenter_;
};

}  // namespace chatcli
