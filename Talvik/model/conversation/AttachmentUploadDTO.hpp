#pragma once

#include "Talvik/model/conversation/MessageKinds.hpp"
#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// One announced file in the body of "attachment/create".
struct AttachmentUploadDTO {
  std::string name{};
  std::string type{};  // the MIME type
  AttachmentStatus status = AttachmentStatus::processing;
  ChatMessageSender sender = ChatMessageSender::user;
  std::string temporaryID{};
  double sizeKB = 0;

  void encode(platform::coding::Encoder& encoder) const;
  std::string description() const;
  friend bool operator==(const AttachmentUploadDTO&, const AttachmentUploadDTO&) = default;
};

}  // namespace talvik
