/*
 * Lists the possible senders and ties each to two texts, the wire spelling and the case name. The
 * wire spellings are upper case except for "unknown".
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// Who sent a message or an attachment; any other wire text is unknown.
enum class ChatMessageSender { agent, bot, system, unknown, user, webhook, external };

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::ChatMessageSender> {
  using Entry = RawValue<talvik::ChatMessageSender>;
  static constexpr std::array table{
      Entry{talvik::ChatMessageSender::agent, "AGENT", "agent"},
      Entry{talvik::ChatMessageSender::bot, "BOT", "bot"},
      Entry{talvik::ChatMessageSender::system, "SYSTEM", "system"},
      Entry{talvik::ChatMessageSender::unknown, "unknown", "unknown"},
      Entry{talvik::ChatMessageSender::user, "USER", "user"},
      Entry{talvik::ChatMessageSender::webhook, "WEBHOOK", "webhook"},
      Entry{talvik::ChatMessageSender::external, "EXTERNAL", "external"},
  };
  // A text missing from the table, such as "PARTNER", becomes unknown instead of leaving the field
  // absent, so code that switches on the sender needs a branch for it.
  static constexpr UnknownRawValue onUnknown = UnknownRawValue::unknownCase;
  static constexpr talvik::ChatMessageSender unknownCase = talvik::ChatMessageSender::unknown;
};
