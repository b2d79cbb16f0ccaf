#pragma once

#include "Talvik/client/BehaviorTypeEnum.hpp"

namespace talvik {

// Shows and hides the chat screens. The navigation layer implements it with
// real screens; without one the client records the requests (headless hosts,
// tests). Called on the main queue.
class ChatPresentation {
public:
  virtual ~ChatPresentation() = default;
  // The native chat screen, or the web chat page, presented modally.
  virtual void presentChat(BehaviorTypeEnum behaviorType) = 0;
  // Dismisses the chat screen when one is presented; nothing otherwise.
  virtual void closeChat() = 0;
};

}  // namespace talvik
