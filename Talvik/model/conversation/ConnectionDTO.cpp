/*
 * Decodes the connect answer in one pass over a constant table of wire keys and members.
 */
#include "Talvik/model/conversation/ConnectionDTO.hpp"

#include "Talvik/model/FieldTable.hpp"

namespace talvik {

namespace {

// The strings are the backend's spelling and differ from the member names: "chat_id" fills chatID.
// Renaming a member therefore leaves the wire format alone, while changing a string does not.
constexpr auto wireFields = fields::table<ConnectionDTO>(
    fields::field("chat_id", &ConnectionDTO::chatID), fields::field("token", &ConnectionDTO::token),
    fields::field("all_greetings_hide_input", &ConnectionDTO::allGreetingsHideInput),
    fields::field("bot_name", &ConnectionDTO::botName), fields::field("bot_avatar", &ConnectionDTO::botAvatar),
    fields::field("bot_typing_duration", &ConnectionDTO::botTypingDuration),
    fields::field("bot_typing_indicator", &ConnectionDTO::botTypingIndicator),
    fields::field("greeting", &ConnectionDTO::greeting),
    fields::field("live_translation_system_dialogue", &ConnectionDTO::liveTranslationSystemDialogue));

}  // namespace

ConnectionDTO ConnectionDTO::decode(const platform::coding::Decoder& d) { return wireFields.decode(d); }

}  // namespace talvik
