#pragma once

#include "Talvik/core/DateUtils.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ChatMessageFields.hpp"
#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "platform/foundation/URL.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

class ChatMessage;

// A message of the chat log handed to the host. It keeps the internal
// exchange type and sender ("system-dialogue", "WEBHOOK").
struct ExternalChatMessage {
  std::string id{};
  TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_MEMBER)
  ChatMessageSender sender = ChatMessageSender::unknown;
  std::optional<platform::URL> videoSource{};
  std::optional<Date> created{};
  std::optional<std::string> exchangeID{};
  bool isFromUser = false;

  // Field by field; `created` is the parsed creation time.
  static ExternalChatMessage from(const ChatMessage& message);

  friend bool operator==(const ExternalChatMessage&, const ExternalChatMessage&) = default;
  std::size_t hashValue() const;

  // By creation time; a message without one is neither before nor after any other.
  friend bool operator<(const ExternalChatMessage& lhs, const ExternalChatMessage& rhs) {
    return lhs.created && rhs.created && *lhs.created < *rhs.created;
  }
  friend bool operator>(const ExternalChatMessage& lhs, const ExternalChatMessage& rhs) { return rhs < lhs; }
  friend bool operator<=(const ExternalChatMessage& lhs, const ExternalChatMessage& rhs) { return !(rhs < lhs); }
  friend bool operator>=(const ExternalChatMessage& lhs, const ExternalChatMessage& rhs) { return !(lhs < rhs); }
};

}  // namespace talvik

template <>
struct std::hash<talvik::ExternalChatMessage> : talvik::hashing::ByHashValue<talvik::ExternalChatMessage> {};
