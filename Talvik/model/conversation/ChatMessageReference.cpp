/*
 * Reads one cited source from a decoder and renders it as text. Both go through one constant table
 * that pairs wire keys with members, so a field added to the table reaches decoding and
 * description together.
 */
#include "Talvik/model/conversation/ChatMessageReference.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

constexpr auto wireFields = fields::table<ChatMessageReference>(fields::field("url", &ChatMessageReference::url),
                                                                fields::field("offset", &ChatMessageReference::offset),
                                                                fields::field("_id", &ChatMessageReference::_id));

}  // namespace

ChatMessageReference ChatMessageReference::decode(const platform::coding::Decoder& decoder) {
  return wireFields.decode(decoder);
}

std::string ChatMessageReference::description() const { return wireFields.describe(*this, "ChatMessageReference"); }

}  // namespace talvik
