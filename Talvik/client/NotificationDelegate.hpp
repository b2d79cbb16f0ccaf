#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "Talvik/core/Loggable.hpp"

namespace talvik {

// What the host's notification centre hands over; the host installs the
// client's one instance (TalvikChatClient::notificationDelegate()).
class NotificationDelegate : public LoggableDefaults {
public:
  enum class PresentationOption { banner, sound };
  using PresentCompletion = std::function<void(std::vector<PresentationOption>)>;
  // Where the delegate hands the notifications: the chat client's.
  struct Client {
    std::function<void(const nlohmann::json&)> received;  // shown in the foreground
    std::function<void(const nlohmann::json&)> opened;    // opened by the user
  };

  explicit NotificationDelegate(Client client) : client_(std::move(client)) {}

  // A notification about to be shown while the app is in the foreground.
  void willPresent(const nlohmann::json& userInfo, const PresentCompletion& completion) const;
  // The user opened a notification.
  void didReceive(const nlohmann::json& userInfo, const std::function<void()>& completion) const;

private:
  Client client_;
};

}  // namespace talvik
