#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Talvik/client/SessionClient.hpp"
#include "Talvik/core/Loggable.hpp"

namespace talvik {

class SessionState;

// The chat's push notifications: recognises the library's own, shows a
// received one as a local notification once its title and body are
// decrypted, and has the client fetch the latest messages when the user opens
// one during a hand-over.
class ChatPushNotifications : public LoggableDefaults {
public:
  using Payload = nlohmann::json;  // a push payload's user info

  // `state` is the chat-wide state the notifications are checked against.
  ChatPushNotifications(std::weak_ptr<SessionClient> client, std::shared_ptr<const SessionState> state)
      : client_(std::move(client)), state_(std::move(state)) {}

  static bool isTalvikNotification(const Payload& userInfo);
  // Two lower-case hexadecimal digits per byte.
  static std::string deviceTokenText(const std::vector<std::uint8_t>& token);

  // Arrived while the app is in the foreground; ignored while the chat is shown.
  void received(const Payload& userInfo) const;
  // Opened by the user.
  void opened(const Payload& userInfo) const;

private:
  std::weak_ptr<SessionClient> client_;
  std::shared_ptr<const SessionState> state_;
};

}  // namespace talvik
