/*
 * Reads the name of the subscribed channel.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Data of "pusher_internal:subscription_succeeded".
struct PusherSubscriptionSucceededDTO {
  std::string channel{};

  // The key is required, so data without "channel" fails instead of giving an empty name that
  // would match no subscription.
  static PusherSubscriptionSucceededDTO decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("channel")};
  }
  friend bool operator==(const PusherSubscriptionSucceededDTO&, const PusherSubscriptionSucceededDTO&) = default;
};

}  // namespace talvik
