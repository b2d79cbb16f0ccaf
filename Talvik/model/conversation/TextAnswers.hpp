#pragma once

#include "platform/coding/Coding.hpp"
#include "platform/coding/NamedCases.hpp"

#include <string>

namespace talvik {

// A wire record that is one required text under `Key`. The record declares
// that text as its only member; decoding and comparing go through it.
template <class Record, platform::coding::CaseList Key>
struct OneRequiredText {
  static Record decode(const platform::coding::Decoder& decoder) {
    return Record{{}, decoder.required<std::string>(Key.view())};
  }
  friend bool operator==(const Record& lhs, const Record& rhs) { return textOf(lhs) == textOf(rhs); }

private:
  static const std::string& textOf(const Record& record) {
    const auto& [text] = record;
    return text;
  }
};

// Answer of "auth/pusher": the signature sent with the subscription.
struct PusherAuthResponseDTO : OneRequiredText<PusherAuthResponseDTO, "auth"> {
  std::string auth{};
};

// Data of "pusher_internal:subscription_succeeded".
struct PusherSubscriptionSucceededDTO : OneRequiredText<PusherSubscriptionSucceededDTO, "channel"> {
  std::string channel{};
};

// Answer of "trigger".
struct TriggerDialogueResponseModel : OneRequiredText<TriggerDialogueResponseModel, "chatmessage_id"> {
  std::string chatMessageId{};
};

}  // namespace talvik
