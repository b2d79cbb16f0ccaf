#pragma once

#include "Talvik/model/CoderDeclarations.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvik {

// The chat-bubble launcher settings (key "chatbubble"). Its heartbeat pair is
// separate from the one in the general settings; neither fills the other.
struct ChatBubbleDTO {
  std::optional<std::vector<std::string>> domains;
  std::optional<std::string> key;
  std::optional<bool> realtimeAnalytics;
  std::optional<bool> heartbeatEnabled;
  std::optional<std::int64_t> heartbeatTtlS;
  std::optional<std::string> iconAvatarImage;
  std::optional<bool> persistState;
  std::optional<std::int64_t> persistStateLifespanSeconds;
  std::optional<bool> autopopup;
  std::optional<std::int64_t> autopopupTime;
  std::optional<bool> keepOpen;
  std::optional<bool> keepOpenMobile;
  std::optional<bool> inputLimitEnabled;
  std::optional<std::int64_t> inputLimit;
  std::optional<std::string> authPublicKey;

  static ChatBubbleDTO decode(const platform::coding::Decoder& decoder);
  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const ChatBubbleDTO&, const ChatBubbleDTO&) = default;
};

}  // namespace talvik
