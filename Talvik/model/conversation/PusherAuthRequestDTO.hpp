/*
 * Carries the connection's socket id and the channel to subscribe to, and writes both
 * unconditionally under snake_case keys. It has no decode, since it only describes a request.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Body of "auth/pusher".
struct PusherAuthRequestDTO {
  std::string socketId{};
  std::string channelName{};  // "private-chatbubble-" + chat id

  void encode(platform::coding::Encoder& encoder) const {
    encoder.set("socket_id", socketId).set("channel_name", channelName);
  }
  friend bool operator==(const PusherAuthRequestDTO&, const PusherAuthRequestDTO&) = default;
};

}  // namespace talvik
