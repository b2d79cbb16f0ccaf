#include "platform/ui/controls/ImpactFeedbackGenerator.hpp"

#include <mutex>

namespace ui {

namespace {
std::mutex mutex;
std::vector<ImpactFeedbackStyle> record;
}  // namespace

void ImpactFeedbackGenerator::impactOccurred() {
  std::lock_guard lock(mutex);
  record.push_back(style_);
}

std::vector<ImpactFeedbackStyle> ImpactFeedbackGenerator::occurredImpacts() {
  std::lock_guard lock(mutex);
  return record;
}

void ImpactFeedbackGenerator::resetRecord() {
  std::lock_guard lock(mutex);
  record.clear();
}

}  // namespace ui
