/*
 * Reads the backend's attachment record and describes it for output, both through one table that
 * pairs wire keys with members. A new member has to be entered there to take part in either.
 */
#include "Talvik/model/conversation/AttachmentResponseDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// Three entries carry a second spelling equal to their member's name, because plain camel-casing
// of size_kb gives sizeKb, not sizeKB.
constexpr auto wireFields = fields::table<AttachmentResponseDTO>(
    fields::field("name", &AttachmentResponseDTO::name), fields::field("type", &AttachmentResponseDTO::type),
    fields::field("status", &AttachmentResponseDTO::status), fields::field("sender", &AttachmentResponseDTO::sender),
    fields::field("temporary_id", &AttachmentResponseDTO::temporaryID).named("temporaryID"),
    fields::field("size_kb", &AttachmentResponseDTO::sizeKB).named("sizeKB"),
    fields::field("storage_path", &AttachmentResponseDTO::storagePath), fields::field("id", &AttachmentResponseDTO::id),
    fields::field("upload_url", &AttachmentResponseDTO::uploadURL).named("uploadURL"));

}  // namespace

AttachmentResponseDTO AttachmentResponseDTO::decode(const platform::coding::Decoder& d) { return wireFields.decode(d); }

std::string AttachmentResponseDTO::description() const { return wireFields.describe(*this, "AttachmentResponseDTO"); }

}  // namespace talvik
