#pragma once

#include <vector>

namespace ui {

enum class NotificationFeedbackType { success, warning, error };

// Haptics without a motor: every notification feedback is recorded,
// process-wide, in order.
class NotificationFeedbackGenerator {
public:
  void prepare() {}
  void notificationOccurred(NotificationFeedbackType type);

  static std::vector<NotificationFeedbackType> occurredNotifications();
  static void resetRecord();
};

}  // namespace ui
