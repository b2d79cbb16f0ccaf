/*
 * Keeps the feedback of every generator in one process-wide list, in call order; readers get the
 * list by value, and a reset replaces it with an empty one.
 */
#include "platform/system/NotificationFeedbackGenerator.hpp"

#include "platform/foundation/Slot.hpp"

namespace ui {

namespace {
platform::Slot<std::vector<NotificationFeedbackType>> record;
}  // namespace

void NotificationFeedbackGenerator::notificationOccurred(NotificationFeedbackType type) {
  record.with([&](auto& occurred) { occurred.push_back(type); });
}

std::vector<NotificationFeedbackType> NotificationFeedbackGenerator::occurredNotifications() { return record.get(); }

void NotificationFeedbackGenerator::resetRecord() { record.set({}); }

}  // namespace ui
