#include "Talvik/model/conversation/AttachmentUploadDTO.hpp"

namespace talvik {

void AttachmentUploadDTO::encode(platform::coding::Encoder& encoder) const {
  encoder.set("name", name)
      .set("type", type)
      .set("status", status)
      .set("sender", sender)
      .set("temporaryId", temporaryID)
      .set("sizeKb", sizeKB);
}

std::string AttachmentUploadDTO::description() const {
  return platform::coding::Description("AttachmentUploadDTO")
      .field("name", name)
      .field("type", type)
      .field("status", status)
      .field("sender", sender)
      .field("temporaryID", temporaryID)
      .field("sizeKB", sizeKB)
      .str();
}

}  // namespace talvik
