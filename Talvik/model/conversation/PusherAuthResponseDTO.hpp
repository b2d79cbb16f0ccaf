#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Answer of "auth/pusher": the signature sent with the subscription.
struct PusherAuthResponseDTO {
  std::string auth{};

  static PusherAuthResponseDTO decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("auth")};
  }
  friend bool operator==(const PusherAuthResponseDTO&, const PusherAuthResponseDTO&) = default;
};

}  // namespace talvik
