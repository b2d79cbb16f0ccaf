#include "Talvik/model/conversation/ConnectionDTO.hpp"

namespace talvik {

namespace {

std::shared_ptr<const ChatMessageDTO> optionalMessage(const platform::coding::Decoder& field) {
  if (field.isNull()) return nullptr;
  return field.decode<std::shared_ptr<const ChatMessageDTO>>();
}

}  // namespace

ConnectionDTO ConnectionDTO::decode(const platform::coding::Decoder& d) {
  return {
      .chatID = d.required<std::string>("chat_id"),
      .token = d.required<std::string>("token"),
      .allGreetingsHideInput = d.required<bool>("all_greetings_hide_input"),
      .botName = d.required<std::string>("bot_name"),
      .botAvatar = d.optional<std::string>("bot_avatar"),
      .botTypingDuration = d.required<std::int64_t>("bot_typing_duration"),
      .botTypingIndicator = d.required<bool>("bot_typing_indicator"),
      .greeting = optionalMessage(d["greeting"]),
      .liveTranslationSystemDialogue = optionalMessage(d["live_translation_system_dialogue"]),
  };
}

}  // namespace talvik
