/*
 * Pushes the settings screen onto the chat screen's navigation stack, and passes feedback requests
 * to the MainCoordinator obtained for the same chat.
 */
#include "Talvik/ui/navigation/ChatScreenNavigation.hpp"

#include "Talvik/ui/navigation/ChatSettingsViewController.hpp"
#include "Talvik/ui/navigation/MainCoordinator.hpp"
#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

void ChatScreenNavigation::showSettings(const std::shared_ptr<ui::ViewController>& chatScreen) {
  if (!chatScreen) return;
  // Without a navigation controller there is no stack to push onto, and the call does nothing.
  if (auto navigation = chatScreen->navigationController()) {
    navigation->pushViewController(std::make_shared<ChatSettingsViewController>(chat_), true);
  }
}

void ChatScreenNavigation::showFeedbackForm(TriggerType trigger, std::function<void()> firstHandler,
                                            std::function<void()> secondHandler) {
  FeedbackFormView::SubmitCallback onSubmit;
  // The wrapper drops the step and the answers, which secondHandler does not take. An empty
  // secondHandler leaves onSubmit empty too, since calling a wrapped empty function would throw.
  if (secondHandler) {
    onSubmit = [secondHandler](FeedbackStep, const std::optional<EmojiSelection>&,
                               const std::optional<ButtonSelection>&,
                               const std::optional<std::string>&) { secondHandler(); };
  }
  MainCoordinator::of(chat_)->presentFeedbackForm(trigger, std::move(firstHandler), std::move(onSubmit));
}

int ChatScreenNavigation::feedbackPresentationCount(TriggerType trigger) const {
  return MainCoordinator::of(chat_)->feedbackShownCount(trigger);
}

}  // namespace talvik
