#pragma once

#include "Talvik/client/ChatContext.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"

namespace talvik {

// The chat screen's way to the settings screen and the feedback questionnaire.
class ChatScreenNavigation : public ChatNavigation {
public:
  explicit ChatScreenNavigation(ChatContext chat) : chat_(std::move(chat)) {}

  void showSettings(const std::shared_ptr<ui::ViewController>& chatScreen) override;
  // The first handler runs when the questionnaire is closed, the second for
  // every step the user completes.
  void showFeedbackForm(TriggerType trigger, std::function<void()> firstHandler,
                        std::function<void()> secondHandler) override;
  int feedbackPresentationCount(TriggerType trigger) const override;

private:
  const ChatContext chat_;
};

}  // namespace talvik
