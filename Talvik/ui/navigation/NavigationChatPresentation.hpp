#pragma once

#include <memory>

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/ChatPresentation.hpp"

namespace talvik {

class ChatNavigation;
class MainCoordinator;

// Shows the real chat screens from the key window's root controller: a new
// chat navigation controller for the native chat, the coordinator's
// navigation controller holding the web chat for the web behaviour.
class NavigationChatPresentation : public ChatPresentation {
public:
  // `chat` is handed on to the screens it makes; `coordinator` hosts the web
  // chat; `navigation` is the chat screens' way to settings and feedback
  // (without one they use the navigation installed for the run).
  NavigationChatPresentation(ChatContext chat, std::shared_ptr<MainCoordinator> coordinator,
                             std::shared_ptr<ChatNavigation> navigation = nullptr)
      : chat_(std::move(chat)), coordinator_(std::move(coordinator)), navigation_(std::move(navigation)) {}

  void presentChat(BehaviorTypeEnum behaviorType) override;
  // Dismisses the chat navigation controller that loaded last, if any.
  void closeChat() override;

  // Registers these screens as the client's default presentation.
  static void install();
  // What the client makes when no presentation was set, on the run of
  // `chat`. It also installs the chat screen's way to settings and feedback
  // (for chat screens a host makes itself) and the real previews.
  static std::shared_ptr<ChatPresentation> makeDefault(const ChatContext& chat);

private:
  const ChatContext chat_;
  const std::shared_ptr<MainCoordinator> coordinator_;
  const std::shared_ptr<ChatNavigation> navigation_;
};

}  // namespace talvik
