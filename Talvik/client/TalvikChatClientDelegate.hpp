#pragma once

#include <vector>

#include "Talvik/model/conversation/ExternalChatButton.hpp"
#include "Talvik/model/conversation/ExternalChatMessage.hpp"

namespace talvik {

// The host's callback object: told about every button the user presses, with
// the chat log as it stood.
class TalvikChatClientDelegate {
public:
  virtual ~TalvikChatClientDelegate() = default;
  virtual void didPressButton(const ExternalChatButton& chatButton,
                              const std::vector<ExternalChatMessage>& chatLog) = 0;
};

}  // namespace talvik
