#pragma once

#include "platform/foundation/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace talvik {

// The bot as the chat presents it, built from the connect answer.
struct Bot {
  std::string name{};
  std::optional<platform::URL> avatarURL{};
  std::int64_t typingDuration = 0;  // milliseconds
  bool shouldDisplayTypingIndicator = false;
};

}  // namespace talvik
