/*
 * Reads the socket id and activity timeout that open a Pusher connection. The timeout is a double,
 * so fractions of a second can be held.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Data of "pusher:connection_established".
struct PusherConnectionEstablishedDTO {
  std::string socketId{};
  double activityTimeout = 0;  // seconds

  static PusherConnectionEstablishedDTO decode(const platform::coding::Decoder& decoder) {
    // Without a timeout key decoding fails; the default 0 is not used instead.
    return {decoder.required<std::string>("socket_id"), decoder.required<double>("activity_timeout")};
  }
  friend bool operator==(const PusherConnectionEstablishedDTO&, const PusherConnectionEstablishedDTO&) = default;
};

}  // namespace talvik
