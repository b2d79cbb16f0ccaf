/*
 * Turns backend attachment records into model values, wraps attachments in chat messages and
 * merges attachment lists by id. The single-file message goes through the list version, so both
 * are built by the same rules.
 */
#include "Talvik/model/conversation/Attachment.hpp"

#include <algorithm>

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
  return makeChatMessage({*this}, messageId);
}

std::shared_ptr<ChatMessage> Attachment::makeChatMessage(std::vector<Attachment> files, const std::string& messageId) {
  std::string created = utcTimestampNow();
  // Read before the list is moved into the message below. An empty list has no first file, so the
  // sender is then unknown.
  const auto sender = files.empty() ? ChatMessageSender::unknown : files.front().sender;
  return ChatMessage::make({
      .id = messageId,
      .attachments = std::move(files),
      .sender = sender,
      .created = std::move(created),
      .createdAsDate = std::chrono::system_clock::now(),
      .isFromUser = true,
  });
}

std::vector<Attachment> Attachment::merged(const std::vector<Attachment>& held, const std::vector<Attachment>& news) {
  auto files = held;
  for (const auto& file : news) {
    // The search covers the files already added, so a repeated id in the news keeps its last
    // version: held [a] with news [b1, b2] of one id gives [a, b2]. Only the first match is
    // replaced, so held must not repeat an id itself.
    auto same =
        std::find_if(files.begin(), files.end(), [&](const Attachment& listed) { return listed.id == file.id; });
    if (same == files.end()) {
      files.push_back(file);
    } else {
      *same = file;
    }
  }
  return files;
}

std::size_t Attachment::hashValue() const {
  // Takes the same six fields that equality compares; a field added to the struct belongs here
  // too.
  return hashing::hashFields(id, name, rawValue(format), rawValue(status), rawValue(sender), storagePath);
}

}  // namespace talvik
