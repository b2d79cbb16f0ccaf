#pragma once

#include "Talvik/core/DateUtils.hpp"
#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "Talvik/model/conversation/ChatButtonDTO.hpp"
#include "Talvik/model/conversation/ChatImageDTO.hpp"
#include "Talvik/model/conversation/ChatMessageFields.hpp"
#include "Talvik/model/conversation/ChatMessageReference.hpp"
#include "Talvik/model/settings/FormDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

class ChatMessage;

// A chat message exactly as the backend writes it: in the latest-messages
// answer, the connect answer and every realtime "message" event. Enumeration
// texts stay as received; the conversion maps them. Shared immutably once
// decoded (std::shared_ptr<const ChatMessageDTO>).
struct ChatMessageDTO {
  std::string id{};
  std::int64_t botId = 0;
  std::string message{};
  std::string chatSource{};
  std::string chatLanguageCode{};
  std::optional<std::vector<ChatButtonDTO>> buttons{};
  std::optional<std::vector<ChatImageDTO>> imageCarousel{};
  std::optional<std::int64_t> imageCarouselSize{};
  std::optional<std::string> exchangeType{};
  std::optional<std::string> sender{};
  std::optional<std::string> videoSource{};
  std::string created{};
  Date createdAsDate{};
  std::optional<std::string> messageFormat{};
  std::optional<std::string> handler{};
  std::optional<std::string> replyType{};
  std::optional<std::string> systemDialogueCategory{};
  std::optional<std::string> systemDialogueMessageType{};
  TALVIK_CHAT_MESSAGE_DETAILS(TALVIK_FIELD_MEMBER)
  std::optional<std::vector<std::string>> attachmentIds{};

  static std::shared_ptr<const ChatMessageDTO> decode(const platform::coding::Decoder& decoder);

  // A new in-memory message. Its attachments are the records of `attachments`
  // named by "attachment_ids", in the order of `attachments`. A carousel image
  // whose address is not a URL is left out (with a debug log line); the message
  // is kept.
  std::shared_ptr<ChatMessage> toChatMessage(
      const std::optional<std::vector<AttachmentResponseDTO>>& attachments = std::nullopt) const;
  // The same for a record handed over: when no one else holds it, its strings
  // are moved into the message and it is left emptied.
  static std::shared_ptr<ChatMessage> toChatMessage(
      std::shared_ptr<const ChatMessageDTO> record,
      const std::optional<std::vector<AttachmentResponseDTO>>& attachments = std::nullopt);

  std::string description() const;

  // Identity is the id alone.
  friend bool operator==(const ChatMessageDTO& lhs, const ChatMessageDTO& rhs) { return lhs.id == rhs.id; }
  // Earlier creation first; equal instants are not ordered either way.
  friend bool operator<(const ChatMessageDTO& lhs, const ChatMessageDTO& rhs) {
    return lhs.createdAsDate < rhs.createdAsDate;
  }
  friend bool operator>(const ChatMessageDTO& lhs, const ChatMessageDTO& rhs) { return rhs < lhs; }
  friend bool operator<=(const ChatMessageDTO& lhs, const ChatMessageDTO& rhs) { return !(rhs < lhs); }
  friend bool operator>=(const ChatMessageDTO& lhs, const ChatMessageDTO& rhs) { return !(lhs < rhs); }
};

}  // namespace talvik
