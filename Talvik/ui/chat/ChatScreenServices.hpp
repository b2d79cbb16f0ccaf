#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Talvik/api/appearance/Theme.hpp"
#include "Talvik/client/ChatContext.hpp"
#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/conversation/Bot.hpp"
#include "Talvik/model/settings/FeedbackForm.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"

namespace talvik {

class ChatNavigation;
class PreviewScreens;
class Session;
class SessionState;
class TalvikChatClient;

// What the chat screen's parts read from the running chat. The screen's maker
// hands it one and the screen hands it to each part, so no part looks a
// global up itself; every entry reads the chat's current value when called,
// never a copy taken earlier.
struct ChatScreenServices {
  std::function<std::shared_ptr<Session>()> session;
  std::function<std::shared_ptr<TalvikChatClient>()> client;
  std::function<std::shared_ptr<ChatNavigation>()> navigation;
  std::function<std::shared_ptr<PreviewScreens>()> previews;
  // The configured questionnaire for the trigger, if any.
  std::function<std::optional<FeedbackForm>(TriggerType)> feedbackForm;
  std::function<ThemeColor()> background;
  std::function<platform::reactive::CurrentValueSubject<std::optional<Bot>>()> bot;
  std::function<Promise<std::shared_ptr<ui::Image>>(const platform::URL&)> fetchImage;
  std::weak_ptr<platform::RunState> run;

  // The services of the chat a screen's maker was handed, with the navigation
  // it hands on; without one, the navigation installed for the run.
  static ChatScreenServices of(const ChatContext& chat, std::shared_ptr<ChatNavigation> navigation = nullptr);
  // The running runtime's, for a screen made without a maker.
  static ChatScreenServices current();

  MessageList messages() const;
  // The session's chat-wide state.
  std::shared_ptr<SessionState> state() const;
  // What the screen hands the views it makes.
  ChatContext chat() const { return ChatContext{session(), client, run}; }
};

}  // namespace talvik
