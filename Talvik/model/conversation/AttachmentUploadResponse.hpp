#pragma once

#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <string>
#include <vector>

namespace talvik {

// Answer of "attachment/create".
struct AttachmentUploadResponse {
  std::vector<AttachmentResponseDTO> attachments{};

  static AttachmentUploadResponse decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::vector<AttachmentResponseDTO>>("attachments")};
  }
  std::string description() const {
    return platform::coding::Description("AttachmentUploadResponse").field("attachments", attachments).str();
  }
  friend bool operator==(const AttachmentUploadResponse&, const AttachmentUploadResponse&) = default;
};

}  // namespace talvik
