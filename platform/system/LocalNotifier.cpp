#include "platform/system/LocalNotifier.hpp"

#include "platform/log/Logger.hpp"
#include "platform/foundation/Slot.hpp"

namespace platform {

namespace {

Slot<std::shared_ptr<LocalNotifier>> installed;

}  // namespace

std::shared_ptr<LocalNotifier> LocalNotifier::shared() {
  return installed.getOrMake([] { return std::make_shared<LogNotifier>(); });
}

void LocalNotifier::setShared(std::shared_ptr<LocalNotifier> notifier) { installed.set(std::move(notifier)); }

void LogNotifier::add(const NotificationRequest& request, Completion completion) {
  static const Immortal<log::Logger> logger("platform", "notifications");
  logger->log(log::LogType::info, "notification " + request.identifier + " in " + std::to_string(request.interval) +
                                      " s: " + request.title);
  if (completion) completion(std::nullopt);
}

}  // namespace platform
