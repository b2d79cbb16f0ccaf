#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Answer of "auth/notification_services": Base64 key and vector for the
// encrypted fields of later push notifications.
struct NotificatonServicesResponse {
  std::string encryptionKey{};
  std::string encryptionIV{};

  static NotificatonServicesResponse decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("encryption_key"), decoder.required<std::string>("encryption_iv")};
  }
  friend bool operator==(const NotificatonServicesResponse&, const NotificatonServicesResponse&) = default;
};

}  // namespace talvik
