/*
 * Projects an internal message onto the host's copy and hashes that copy.
 */
#include "Talvik/model/conversation/ExternalChatMessage.hpp"

#include "Talvik/model/conversation/ChatMessage.hpp"
#include "Talvik/model/settings/Hashing.hpp"

namespace talvik {

ExternalChatMessage ExternalChatMessage::from(const ChatMessage& message) {
// Each expansion ends in a comma, which is why .sender follows the list without one. Designators
// must keep the declaration order of the struct.
#define TALVIK_FIELD_FROM_MESSAGE(Type, member, ...) .member = message.member,
  return {
      .id = message.id(),
      TALVIK_CHAT_MESSAGE_CONTENT(TALVIK_FIELD_FROM_MESSAGE).sender = message.sender,
      .videoSource = message.videoSource(),
      .created = message.createdAsDate,
      .exchangeID = message.exchangeID,
      .isFromUser = message.isFromUser,
  };
#undef TALVIK_FIELD_FROM_MESSAGE
}

// Covers the same fields as the defaulted equality; a field hashed but not compared would let
// equal messages hash differently.
std::size_t ExternalChatMessage::hashValue() const {
  std::optional<std::string_view> exchangeTypeText;
  if (exchangeType) exchangeTypeText = platform::coding::rawValue(*exchangeType);
  // The time is hashed as its tick count, and a missing one as an empty optional.
  std::optional<Date::rep> createdTicks;
  if (created) createdTicks = created->time_since_epoch().count();
  return hashing::hashFields(id, text, buttons, imagesCarousel, attachments, imageCarouselSize, exchangeTypeText,
                             platform::coding::rawValue(sender), videoSource, createdTicks, exchangeID, isFromUser);
}

}  // namespace talvik
