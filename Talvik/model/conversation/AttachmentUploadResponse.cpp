/*
 * Reads the answer to an upload announcement through a table with a single entry, the list of
 * attachment records, and describes it from the same table.
 */
#include "Talvik/model/conversation/AttachmentUploadResponse.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

constexpr auto wireFields =
    fields::table<AttachmentUploadResponse>(fields::field("attachments", &AttachmentUploadResponse::attachments));

}  // namespace

AttachmentUploadResponse AttachmentUploadResponse::decode(const platform::coding::Decoder& decoder) {
  return wireFields.decode(decoder);
}

std::string AttachmentUploadResponse::description() const {
  return wireFields.describe(*this, "AttachmentUploadResponse");
}

}  // namespace talvik
