/*
 * Fills ChatScreenServices with closures bound to one chat. `current` takes that chat from the
 * running runtime and passes it to `of`, which captures the session by shared pointer, so each
 * copy of the services keeps that session alive. The theme, the configuration and the preview
 * screens are looked up again at every call.
 */
#include "Talvik/ui/chat/ChatScreenServices.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"

namespace talvik {

namespace {

// Nothing when there is no configuration or it has no feedback settings; a configuration that
// arrives later is seen at the next call.
std::optional<FeedbackForm> configuredFeedbackForm(TriggerType trigger) {
  auto config = ConfigService::config();
  if (!config || !config->settings.feedbackSettings) return std::nullopt;
  return FeedbackForm::find(trigger, std::nullopt, *config->settings.feedbackSettings);
}

// A screen made by the host reads what the navigation layer installed, when
// it asks.
std::function<std::shared_ptr<ChatNavigation>()> installedUnless(std::shared_ptr<ChatNavigation> handed) {
  if (!handed) return &ChatNavigation::shared;
  // The closure shares ownership, so the handed navigation lives as long as any copy of the
  // services.
  return [handed = std::move(handed)] { return handed; };
}

}  // namespace

ChatScreenServices ChatScreenServices::current() { return of(TalvikRuntime::current()->chatContext()); }

ChatScreenServices ChatScreenServices::of(const ChatContext& chat, std::shared_ptr<ChatNavigation> navigation) {
  ChatScreenServices services{
      .session = [session = chat.session] { return session; },
      .client = chat.client,
      .navigation = installedUnless(std::move(navigation)),
      .previews = [] { return PreviewScreens::shared(); },
      .feedbackForm = configuredFeedbackForm,
      .background = [] { return ThemeManager::shared()->currentTheme()->background(); },
      .bot = [session = chat.session] { return session->sharedState()->bot; },
      .fetchImage = ChatAPI::fetchImage,
      .run = chat.run,
  };
  return services;
}

// The session closure must yield a session here, as the result is used unchecked; the same holds
// for `state`.
MessageList ChatScreenServices::messages() const { return session()->messages(); }

std::shared_ptr<SessionState> ChatScreenServices::state() const { return session()->sharedState(); }

}  // namespace talvik
