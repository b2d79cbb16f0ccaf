/*
 * Lists the senders in the host's vocabulary and ties each to its wire spelling and case name.
 */
#pragma once

#include "platform/coding/RawValues.hpp"

#include <array>

namespace talvik {

// Public vocabulary for the host; it has no webhook or external sender.
enum class ExternalChatMessageSender { agent, bot, system, unknown, user };

}  // namespace talvik

// Unlike the table of ChatMessageSender, this one declares no onUnknown rule and no unknownCase,
// so it does not itself map unmatched texts to unknown.
template <>
struct platform::coding::RawValues<talvik::ExternalChatMessageSender> {
  using Entry = RawValue<talvik::ExternalChatMessageSender>;
  static constexpr std::array table{
      Entry{talvik::ExternalChatMessageSender::agent, "AGENT", "agent"},
      Entry{talvik::ExternalChatMessageSender::bot, "BOT", "bot"},
      Entry{talvik::ExternalChatMessageSender::system, "SYSTEM", "system"},
      Entry{talvik::ExternalChatMessageSender::unknown, "unknown", "unknown"},
      Entry{talvik::ExternalChatMessageSender::user, "USER", "user"},
  };
};
