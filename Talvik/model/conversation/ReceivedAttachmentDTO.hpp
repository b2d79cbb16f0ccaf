/*
 * Couples a list of attachments with the id of the message they belong to. Decoding and
 * description are defined out of line, which keeps the field table out of this header.
 */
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

  static ReceivedAttachmentDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const ReceivedAttachmentDTO&, const ReceivedAttachmentDTO&) = default;
};

}  // namespace talvik
