/*
 * Turns the decoded connect answer into the state the client keeps, gathering the four bot fields
 * into one Bot.
 */
#include "Talvik/model/conversation/Connection.hpp"

namespace talvik {

// The answer is left intact; both message records are shared with it, so a null one stays null.
Connection Connection::from(const ConnectionDTO& answer) {
  return {
      .chatID = answer.chatID,
      .token = answer.token,
      .allGreetingsHideInput = answer.allGreetingsHideInput,
      .bot =
          {
              .name = answer.botName,
              .avatarURL = answer.botAvatar ? platform::URL::parse(*answer.botAvatar) : std::nullopt,
              .typingDuration = answer.botTypingDuration,
              .shouldDisplayTypingIndicator = answer.botTypingIndicator,
          },
      .greeting = answer.greeting,
      .liveTranslationSystemDialogue = answer.liveTranslationSystemDialogue,
  };
}

}  // namespace talvik
