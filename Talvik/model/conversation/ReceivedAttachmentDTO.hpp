#pragma once

#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <string>
#include <vector>

namespace talvik {

// Data of the realtime event "message-attachments-updated".
struct ReceivedAttachmentDTO {
  std::vector<AttachmentResponseDTO> attachments{};
  std::string chatMessageId{};

  static ReceivedAttachmentDTO decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::vector<AttachmentResponseDTO>>("attachments"),
            decoder.required<std::string>("chatMessageId")};
  }
  std::string description() const {
    return platform::coding::Description("ReceivedAttachmentDTO")
        .field("attachments", attachments)
        .field("chatMessageId", chatMessageId)
        .str();
  }
  friend bool operator==(const ReceivedAttachmentDTO&, const ReceivedAttachmentDTO&) = default;
};

}  // namespace talvik
