#pragma once

#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/conversation/FileFormat.hpp"
#include "Talvik/model/settings/Hashing.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvik {

class ChatMessage;
struct AttachmentResponseDTO;

// A file that belongs to a chat message, as the backend stores it.
struct Attachment {
  std::string id{};
  std::string name{};
  FileFormat format = FileFormat::unsupported;
  AttachmentStatus status = AttachmentStatus::unknown;
  ChatMessageSender sender = ChatMessageSender::unknown;
  std::string storagePath{};  // where the file is fetched from

  // From the backend's record: the format from its MIME type, unknown status
  // and sender texts as unknown; the temporary id, size and upload URL are dropped.
  static Attachment from(const AttachmentResponseDTO& record);

  // A message of its own that carries only this attachment, created now. It
  // counts as the user's whoever sent the file.
  std::shared_ptr<ChatMessage> makeChatMessage(const std::string& messageId) const;
  // The same for several files of one message, sent by the first one's sender.
  static std::shared_ptr<ChatMessage> makeChatMessage(std::vector<Attachment> files, const std::string& messageId);

  // `held` with the news of `news`: a file of both takes its version in
  // `news`, in its place, and the files new to `held` follow in their order.
  // Each id once.
  static std::vector<Attachment> merged(const std::vector<Attachment>& held, const std::vector<Attachment>& news);

  friend bool operator==(const Attachment&, const Attachment&) = default;
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::Attachment> : talvik::hashing::ByHashValue<talvik::Attachment> {};
