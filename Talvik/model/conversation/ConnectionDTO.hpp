/*
 * Holds the connect answer as decoded, before Connection::from reshapes it for the client.
 */
#pragma once

#include "Talvik/model/conversation/ChatMessageDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talvik {

// Answer of "connect".
struct ConnectionDTO {
  std::string chatID{};
  std::string token{};  // the chat token
  bool allGreetingsHideInput = false;
  std::string botName{};
  // Kept as raw text; it is parsed as a URL only in Connection::from.
  std::optional<std::string> botAvatar{};
  std::int64_t botTypingDuration = 0;
  bool botTypingIndicator = false;
  std::shared_ptr<const ChatMessageDTO> greeting{};  // null when none
  // Connection::from copies the pointer, so both objects then share one immutable record.
  std::shared_ptr<const ChatMessageDTO> liveTranslationSystemDialogue{};

  static ConnectionDTO decode(const platform::coding::Decoder& decoder);
};

}  // namespace talvik
