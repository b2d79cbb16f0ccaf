#include "Talvik/ui/chat/ChatScreenServices.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/PreviewScreens.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"

namespace talvik {

namespace {

std::optional<FeedbackForm> configuredFeedbackForm(TriggerType trigger) {
  auto config = ConfigService::config();
  if (!config || !config->settings.feedbackSettings) return std::nullopt;
  return FeedbackForm::find(trigger, std::nullopt, *config->settings.feedbackSettings);
}

}  // namespace

ChatScreenServices ChatScreenServices::current() {
  return {
      .session = [] { return Session::shared(); },
      .client = [] { return TalvikChatClient::shared(); },
      .navigation = [] { return ChatNavigation::shared(); },
      .previews = [] { return PreviewScreens::shared(); },
      .feedbackForm = configuredFeedbackForm,
      .background = [] { return ThemeManager::shared()->currentTheme()->background(); },
      .bot = [] { return Session::bot(); },
      .fetchImage = ChatAPI::fetchImage,
  };
}

MessageList ChatScreenServices::messages() const { return session()->messages(); }

}  // namespace talvik
