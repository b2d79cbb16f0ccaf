#pragma once

#include "Talvik/model/conversation/Bot.hpp"
#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "Talvik/model/conversation/ConnectionDTO.hpp"

#include <memory>
#include <string>

namespace talvik {

// What the client keeps of a successful connect.
struct Connection {
  std::string chatID{};
  std::string token{};
  bool allGreetingsHideInput = false;
  Bot bot{};
  std::shared_ptr<const ChatMessageDTO> greeting{};
  std::shared_ptr<const ChatMessageDTO> liveTranslationSystemDialogue{};

  // The bot's avatar is absent when "bot_avatar" is missing or not a URL.
  static Connection from(const ConnectionDTO& answer);
};

}  // namespace talvik
