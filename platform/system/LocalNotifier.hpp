#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Installable.hpp"

namespace platform {

// One local notification to show after `interval` seconds.
struct NotificationRequest {
  std::string identifier;
  std::string title;
  std::string body;
  nlohmann::json userInfo = nlohmann::json::object();
  double interval = 0;
  bool repeats = false;

  friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// Shows local notifications. The default one writes them to the system log;
// a host installs its own to reach the desktop.
class LocalNotifier : public Installable<LocalNotifier> {
public:
  // Receives nothing on success, else the failure's text.
  using Completion = std::function<void(std::optional<std::string> error)>;

  virtual ~LocalNotifier() = default;
  virtual void add(const NotificationRequest& request, Completion completion) = 0;

  // What shared() answers until another is installed: a LogNotifier.
  static std::shared_ptr<LocalNotifier> makeDefault();
};

class LogNotifier : public LocalNotifier {
public:
  void add(const NotificationRequest& request, Completion completion) override;
};

}  // namespace platform
