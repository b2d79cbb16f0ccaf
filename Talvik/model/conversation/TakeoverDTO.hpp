#pragma once

#include "platform/coding/Coding.hpp"

#include <optional>
#include <string>

namespace talvik {

// Data of the realtime "takeover" event: the hand-over to a human agent.
struct TakeoverDTO {
  std::optional<bool> hasRequestedTakeover{};
  std::optional<bool> takenOver{};
  std::optional<std::string> avatarURL{};  // key "avatar"
  std::optional<std::string> name{};       // the agent's
  std::optional<bool> supportsAttachments{};

  bool isInHandover() const { return takenOver.value_or(false); }

  static TakeoverDTO decode(const platform::coding::Decoder& decoder) {
    return {decoder.optional<bool>("has_requested_takeover"), decoder.optional<bool>("taken_over"),
            decoder.optional<std::string>("avatar"), decoder.optional<std::string>("name"),
            decoder.optional<bool>("supports_attachments")};
  }
  std::string description() const {
    return platform::coding::Description("TakeoverDTO", "\t")
        .field("hasRequestedTakeover", hasRequestedTakeover)
        .field("takenOver", takenOver)
        .field("avatarURL", avatarURL)
        .field("name", name)
        .field("supportsAttachments", supportsAttachments)
        .field("isInHandover", isInHandover())
        .str();
  }
  friend bool operator==(const TakeoverDTO&, const TakeoverDTO&) = default;
};

}  // namespace talvik
