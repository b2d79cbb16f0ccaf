#pragma once

#include "platform/coding/Coding.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace talvik {

// A push notification of the library, decoded from the whole payload. Chat id,
// title and body arrive encrypted.
struct TalvikNotificationModel {
  std::string chatId{};
  std::string notificationSource{};
  std::string title{};
  std::string body{};

  // Whether a raw payload is the library's own: "notification_source" is
  // exactly the text "TALVIK".
  static bool isTalvikPayload(const nlohmann::json& payload) {
    if (!payload.is_object()) return false;
    const auto source = payload.find("notification_source");
    return source != payload.end() && source->is_string() && source->get_ref<const std::string&>() == "TALVIK";
  }

  static TalvikNotificationModel decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("chat_id"), decoder.required<std::string>("notification_source"),
            decoder.required<std::string>("title"), decoder.required<std::string>("body")};
  }
  friend bool operator==(const TalvikNotificationModel&, const TalvikNotificationModel&) = default;
};

}  // namespace talvik
