/*
 * Reads the id of the chat message that a triggered dialogue produced.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Answer of "trigger".
struct TriggerDialogueResponseModel {
  std::string chatMessageId{};

  static TriggerDialogueResponseModel decode(const platform::coding::Decoder& decoder) {
    // The wire key has no underscore between "chat" and "message"; a missing key fails the
    // decoding.
    return {decoder.required<std::string>("chatmessage_id")};
  }
  friend bool operator==(const TriggerDialogueResponseModel&, const TriggerDialogueResponseModel&) = default;
};

}  // namespace talvik
