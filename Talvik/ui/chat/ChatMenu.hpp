#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/MenuAction.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The chat screen's navigation-bar items (Menu and Close), the menu's
// entries, and ending the chat with or without a feedback questionnaire
// first. Works on the chat screen, which it holds weakly; owned by it.
class ChatMenu : public std::enable_shared_from_this<ChatMenu> {
public:
  static constexpr std::size_t cancelFeedbackMessageCount = 3;
  // The development backend's form dialogue, for the local debug entry.
  inline static const std::string debugFormDialogueId = "5f8e2c1a-7b3d-4e6f-9a0b-1c2d3e4f5a6b";

  struct Environment {
    ChatScreenServices services;
    std::function<std::shared_ptr<ui::ViewController>()> screen;  // null once it is gone
    std::function<std::shared_ptr<ChatPresenter>()> presenter;
    std::function<void()> handoverFeedbackShown;  // the hand-over questionnaire is on its way
  };

  static std::shared_ptr<ChatMenu> make(Environment environment);
  explicit ChatMenu(Environment environment);
  ChatMenu(const ChatMenu&) = delete;
  ChatMenu& operator=(const ChatMenu&) = delete;

  std::vector<MenuAction> makeMenuActions();
  // Titles the screen and puts the Menu and Close items into its navigation bar.
  void setupNavigationBar();
  void openSettings();
  void cancelChat();
  void endChatAndDismiss();

private:
  std::vector<MenuAction> debugActions();

  Environment env_;
};

}  // namespace talvik
