/*
 * Decodes the answer of "latest" through a key table, but builds its description by hand, because
 * the text shows two of the six fields.
 */
#include "Talvik/model/conversation/LatestMessageDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// Messages refer to attachments by id; the records themselves arrive under "attachments", in the
// form ChatMessageDTO::toChatMessage accepts.
constexpr auto wireFields =
    fields::table<LatestMessageDTO>(fields::field("chatMessages", &LatestMessageDTO::chatMessages),
                                    fields::field("takenOver", &LatestMessageDTO::takenOver),
                                    fields::field("requestedTakeover", &LatestMessageDTO::requestedTakeover),
                                    fields::field("buttonClicks", &LatestMessageDTO::buttonClicks),
                                    fields::field("attachments", &LatestMessageDTO::attachments),
                                    fields::field("supports_attachments", &LatestMessageDTO::supportsAttachments));

}  // namespace

LatestMessageDTO LatestMessageDTO::decode(const platform::coding::Decoder& d) { return wireFields.decode(d); }

std::string LatestMessageDTO::description() const {
  // This one ends its last line with a comma too.
  using platform::coding::describe;
  // Both flags are optional, so they go through describe instead of being joined as plain
  // booleans.
  return "LatestMessageDTO(\n takenOver: " + describe(takenOver) +
         ",\n requestedTakeover: " + describe(requestedTakeover) + ",\n)";
}

}  // namespace talvik
