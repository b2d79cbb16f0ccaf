/*
 * Encodes and describes the upload report through one key table, so a field added there reaches
 * both the request body and the description.
 */
#include "Talvik/model/conversation/UploadSucceededDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// The wire keys here are camelCase and equal the member names, so renaming a key changes the
// request.
constexpr auto wireFields = fields::table<UploadSucceededDTO>(
    fields::field("attachmentIds", &UploadSucceededDTO::attachmentIds),
    fields::field("temporaryChatMessageId", &UploadSucceededDTO::temporaryChatMessageId),
    fields::field("chatMessageId", &UploadSucceededDTO::chatMessageId),
    fields::field("exchangeId", &UploadSucceededDTO::exchangeId));

}  // namespace

void UploadSucceededDTO::encode(platform::coding::Encoder& encoder) const { wireFields.encode(encoder, *this); }

std::string UploadSucceededDTO::description() const { return wireFields.describe(*this, "UploadSucceededDTO"); }

}  // namespace talvik
