/*
 * Supplies the fallback notifier, which logs a request as soon as it is added, with its interval
 * as text, and then reports success.
 */
#include "platform/system/LocalNotifier.hpp"

#include "platform/log/Logger.hpp"

namespace platform {

std::shared_ptr<LocalNotifier> LocalNotifier::makeDefault() { return std::make_shared<LogNotifier>(); }

void LogNotifier::add(const NotificationRequest& request, Completion completion) {
  static const Immortal<log::Logger> logger("platform", "notifications");
  logger->log(log::LogType::info, "notification " + request.identifier + " in " + std::to_string(request.interval) +
                                      " s: " + request.title);
  // The completion may be empty; calling an empty std::function would throw.
  if (completion) completion(std::nullopt);
}

}  // namespace platform
