#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Body of "auth/notification_services": the device's push token.
struct APNSDTO {
  std::string notificationToken{};
  std::string bundleId{};  // empty when the host has none
  bool isProduction = false;

  void encode(platform::coding::Encoder& encoder) const {
    encoder.set("notification_token", notificationToken).set("bundle_id", bundleId).set("production", isProduction);
  }
  friend bool operator==(const APNSDTO&, const APNSDTO&) = default;
};

}  // namespace talvik
