/*
 * Decodes and describes the takeover event from one field table, which also holds a derived entry
 * for the description.
 */
#include "Talvik/model/conversation/TakeoverDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// Adapts the member function to the plain function the table takes. An absent takenOver is
// described here as false.
std::string describeHandover(const TakeoverDTO& takeover) {
  return platform::coding::describe(takeover.isInHandover());
}

// The avatar is read from "avatar" but labelled "avatarURL" in the description; isInHandover is
// computed from takenOver, not stored.
constexpr auto wireFields = fields::table<TakeoverDTO>(
    fields::field("has_requested_takeover", &TakeoverDTO::hasRequestedTakeover),
    fields::field("taken_over", &TakeoverDTO::takenOver),
    fields::field("avatar", &TakeoverDTO::avatarURL).named("avatarURL"), fields::field("name", &TakeoverDTO::name),
    fields::field("supports_attachments", &TakeoverDTO::supportsAttachments),
    fields::shown("isInHandover", &describeHandover));

}  // namespace

TakeoverDTO TakeoverDTO::decode(const platform::coding::Decoder& decoder) { return wireFields.decode(decoder); }

std::string TakeoverDTO::description() const { return wireFields.describe(*this, "TakeoverDTO", "\t"); }

}  // namespace talvik
