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

  // A notification about to be shown while the app is in the foreground.
  void willPresent(const nlohmann::json& userInfo, const PresentCompletion& completion) const;
  // The user opened a notification.
  void didReceive(const nlohmann::json& userInfo, const std::function<void()>& completion) const;
};

}  // namespace talvik
