/*
 * Decodes a carousel image record and prints it for the log through one field table. Addresses
 * stay plain text at this stage.
 */
#include "Talvik/model/conversation/ChatImageDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// The text passed to named is the printed name: imageUrl is read, imageURL is logged.
constexpr auto wireFields = fields::table<ChatImageDTO>(
    fields::field("imageUrl", &ChatImageDTO::imageURL).named("imageURL"), fields::field("title", &ChatImageDTO::title),
    fields::field("_description", &ChatImageDTO::_description).named("description"),
    fields::field("altText", &ChatImageDTO::altText),
    fields::field("linkUrl", &ChatImageDTO::linkURL).named("linkURL"));

}  // namespace

ChatImageDTO ChatImageDTO::decode(const platform::coding::Decoder& decoder) { return wireFields.decode(decoder); }

std::string ChatImageDTO::description() const { return wireFields.describe(*this, "ChatImageDTO"); }

}  // namespace talvik
