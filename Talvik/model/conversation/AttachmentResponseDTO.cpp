#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

constexpr auto wireFields = fields::table<AttachmentResponseDTO>(
    fields::field("name", &AttachmentResponseDTO::name),
    fields::field("type", &AttachmentResponseDTO::type),
    fields::field("status", &AttachmentResponseDTO::status),
    fields::field("sender", &AttachmentResponseDTO::sender),
    fields::field("temporary_id", &AttachmentResponseDTO::temporaryID),
    fields::field("size_kb", &AttachmentResponseDTO::sizeKB),
    fields::field("storage_path", &AttachmentResponseDTO::storagePath),
    fields::field("id", &AttachmentResponseDTO::id),
    fields::field("upload_url", &AttachmentResponseDTO::uploadURL));

}  // namespace

AttachmentResponseDTO AttachmentResponseDTO::decode(const platform::coding::Decoder& d) { return wireFields.decode(d); }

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
