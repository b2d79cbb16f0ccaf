/*
 * Writes and describes an announced file from one table, so that the body sent and the description
 * cover the same members.
 */
#include "Talvik/model/conversation/AttachmentUploadDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// These keys are camel case, temporaryId and sizeKb, where the backend's answer uses temporary_id
// and size_kb; the two tables cannot be shared.
constexpr auto wireFields = fields::table<AttachmentUploadDTO>(
    fields::field("name", &AttachmentUploadDTO::name), fields::field("type", &AttachmentUploadDTO::type),
    fields::field("status", &AttachmentUploadDTO::status), fields::field("sender", &AttachmentUploadDTO::sender),
    fields::field("temporaryId", &AttachmentUploadDTO::temporaryID).named("temporaryID"),
    fields::field("sizeKb", &AttachmentUploadDTO::sizeKB).named("sizeKB"));

}  // namespace

void AttachmentUploadDTO::encode(platform::coding::Encoder& encoder) const { wireFields.encode(encoder, *this); }

std::string AttachmentUploadDTO::description() const { return wireFields.describe(*this, "AttachmentUploadDTO"); }

}  // namespace talvik
