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

  static TakeoverDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const TakeoverDTO&, const TakeoverDTO&) = default;
};

}  // namespace talvik
