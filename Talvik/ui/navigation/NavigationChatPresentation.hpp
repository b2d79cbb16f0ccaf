#pragma once

#include <memory>

#include "Talvik/client/ChatPresentation.hpp"

namespace talvik {

// Shows the real chat screens from the key window's root controller: a new
// chat navigation controller for the native chat, the coordinator's
// navigation controller holding the web chat for the web behaviour.
class NavigationChatPresentation : public ChatPresentation {
public:
  void presentChat(BehaviorTypeEnum behaviorType) override;
  // Dismisses the chat navigation controller that loaded last, if any.
  void closeChat() override;

  // Registers these screens as the client's default presentation.
  static void install();
  // What the client makes when no presentation was set; it also installs
  // the chat screen's way to settings and feedback, and the real previews.
  static std::shared_ptr<ChatPresentation> makeDefault();
};

}  // namespace talvik
