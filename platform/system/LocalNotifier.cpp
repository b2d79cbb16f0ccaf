#include "platform/system/LocalNotifier.hpp"

#include <mutex>

#include "platform/log/Logger.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform {

namespace {

std::mutex mutex;
Immortal<std::shared_ptr<LocalNotifier>> installed;

}  // namespace

std::shared_ptr<LocalNotifier> LocalNotifier::shared() {
  std::lock_guard lock(mutex);
  if (!*installed) *installed = std::make_shared<LogNotifier>();
  return *installed;
}

void LocalNotifier::setShared(std::shared_ptr<LocalNotifier> notifier) {
  std::lock_guard lock(mutex);
  *installed = std::move(notifier);
}

void LogNotifier::add(const NotificationRequest& request, Completion completion) {
  static const Immortal<log::Logger> logger("platform", "notifications");
  logger->log(log::LogType::info, "notification " + request.identifier + " in " + std::to_string(request.interval) +
                                     " s: " + request.title);
  if (completion) completion(std::nullopt);
}

}  // namespace platform
