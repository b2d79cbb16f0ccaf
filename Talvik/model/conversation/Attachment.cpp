#include "Talvik/model/conversation/Attachment.hpp"

#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/settings/Hashing.hpp"
#include "Talvik/model/conversation/ServerDate.hpp"

namespace talvik {

using platform::coding::fromRawValueOrUnknown;
using platform::coding::rawValue;

Attachment Attachment::from(const AttachmentResponseDTO& record) {
  return {
      .id = record.id,
      .name = record.name,
      .format = fileFormatForMimeType(record.type),
      .status = fromRawValueOrUnknown<AttachmentStatus>(record.status),
      .sender = fromRawValueOrUnknown<ChatMessageSender>(record.sender),
      .storagePath = record.storagePath,
  };
}

std::shared_ptr<ChatMessage> Attachment::makeChatMessage(const std::string& messageId) const {
  std::string created = utcTimestampNow();
  return ChatMessage::make({
      .id = messageId,
      .attachments = {*this},
      .sender = sender,
      .created = std::move(created),
      .createdAsDate = std::chrono::system_clock::now(),
      .isFromUser = true,
  });
}

std::size_t Attachment::hashValue() const {
  return hashing::hashFields(id, name, rawValue(format), rawValue(status), rawValue(sender), storagePath);
}

}  // namespace talvik
