/*
 * Decodes and describes the attachment update through one shared key table, so both follow the
 * same list of fields.
 */
#include "Talvik/model/conversation/ReceivedAttachmentDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// These keys are camelCase on the wire, unlike the snake_case ones of the Pusher records.
constexpr auto wireFields =
    fields::table<ReceivedAttachmentDTO>(fields::field("attachments", &ReceivedAttachmentDTO::attachments),
                                         fields::field("chatMessageId", &ReceivedAttachmentDTO::chatMessageId));

}  // namespace

ReceivedAttachmentDTO ReceivedAttachmentDTO::decode(const platform::coding::Decoder& decoder) {
  return wireFields.decode(decoder);
}

std::string ReceivedAttachmentDTO::description() const { return wireFields.describe(*this, "ReceivedAttachmentDTO"); }

}  // namespace talvik
