/*
 * Appends the style of each impact to one list shared by all generators, which grows until
 * resetRecord() replaces it with an empty one.
 */
#include "platform/ui/controls/ImpactFeedbackGenerator.hpp"

#include "platform/foundation/Slot.hpp"

namespace ui {

namespace {
platform::Slot<std::vector<ImpactFeedbackStyle>> record;
}  // namespace

void ImpactFeedbackGenerator::impactOccurred() {
  record.with([&](auto& occurred) { occurred.push_back(style_); });
}

std::vector<ImpactFeedbackStyle> ImpactFeedbackGenerator::occurredImpacts() { return record.get(); }

void ImpactFeedbackGenerator::resetRecord() { record.set({}); }

}  // namespace ui
