#pragma once

#include "Talvik/model/conversation/AttachmentRequest.hpp"
#include "Talvik/model/conversation/AttachmentUploadContext.hpp"
#include "Talvik/model/conversation/AttachmentUploadDTO.hpp"
#include "platform/coding/Coding.hpp"

#include <optional>
#include <string>
#include <vector>

namespace talvik {

// Body of "attachment/create".
struct AttachmentUploadRequest {
  std::vector<AttachmentUploadDTO> attachments{};
  std::optional<std::string> temporaryChatMessageID{};

  // The announcement of one picked file: a processing upload by the user under
  // a fresh lower-case UUID, its size in whole kilobytes, and a temporary chat
  // message id unless the upload belongs to a form. Nothing for an unsupported
  // format, which must not be announced.
  static std::optional<AttachmentUploadRequest> announcing(const AttachmentRequest& request,
                                                           const AttachmentUploadContext& context);

  void encode(platform::coding::Encoder& encoder) const;
  std::string description() const;
  friend bool operator==(const AttachmentUploadRequest&, const AttachmentUploadRequest&) = default;
};

}  // namespace talvik
