/*
 * Carries the user's text and, optionally, new context pairs for the backend.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <map>
#include <optional>
#include <string>

namespace talvik {

// Body of "message".
struct UserMessage {
  std::string message{};
  std::optional<std::map<std::string, std::string>> newContext{};

  void encode(platform::coding::Encoder& encoder) const {
    // An absent context leaves the key out, while an empty map is still a present value.
    encoder.set("message", message).setIfPresent("new_context", newContext);
  }
  friend bool operator==(const UserMessage&, const UserMessage&) = default;
};

}  // namespace talvik
