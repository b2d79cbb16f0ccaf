/*
 * Carries the backend's records for announced files from decoding to the code that builds
 * attachments from them.
 */
#pragma once

#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <string>
#include <vector>

namespace talvik {

// Answer of "attachment/create".
struct AttachmentUploadResponse {
  // Status and sender are still plain texts here; Attachment::from maps them.
  std::vector<AttachmentResponseDTO> attachments{};

  static AttachmentUploadResponse decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const AttachmentUploadResponse&, const AttachmentUploadResponse&) = default;
};

}  // namespace talvik
