#include "platform/system/NotificationFeedbackGenerator.hpp"

#include <mutex>

namespace ui {

namespace {
std::mutex mutex;
std::vector<NotificationFeedbackType> record;
}  // namespace

void NotificationFeedbackGenerator::notificationOccurred(NotificationFeedbackType type) {
  std::lock_guard lock(mutex);
  record.push_back(type);
}

std::vector<NotificationFeedbackType> NotificationFeedbackGenerator::occurredNotifications() {
  std::lock_guard lock(mutex);
  return record;
}

void NotificationFeedbackGenerator::resetRecord() {
  std::lock_guard lock(mutex);
  record.clear();
}

}  // namespace ui
