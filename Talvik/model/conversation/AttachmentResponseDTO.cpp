#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"

namespace talvik {

AttachmentResponseDTO AttachmentResponseDTO::decode(const platform::coding::Decoder& d) {
  return {
      .name = d.required<std::string>("name"),
      .type = d.required<std::string>("type"),
      .status = d.required<std::string>("status"),
      .sender = d.required<std::string>("sender"),
      .temporaryID = d.required<std::string>("temporary_id"),
      .sizeKB = d.required<std::int64_t>("size_kb"),
      .storagePath = d.required<std::string>("storage_path"),
      .id = d.required<std::string>("id"),
      .uploadURL = d.optional<std::string>("upload_url"),
  };
}

std::string AttachmentResponseDTO::description() const {
  return platform::coding::Description("AttachmentResponseDTO")
      .field("name", name)
      .field("type", type)
      .field("status", status)
      .field("sender", sender)
      .field("temporaryID", temporaryID)
      .field("sizeKB", sizeKB)
      .field("storagePath", storagePath)
      .field("id", id)
      .field("uploadURL", uploadURL)
      .str();
}

}  // namespace talvik
