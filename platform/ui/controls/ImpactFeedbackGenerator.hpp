#pragma once

#include <vector>

namespace ui {

enum class ImpactFeedbackStyle { light, medium, heavy, soft, rigid };

// Haptics without a motor: every impact is counted, process-wide.
class ImpactFeedbackGenerator {
public:
  explicit ImpactFeedbackGenerator(ImpactFeedbackStyle style = ImpactFeedbackStyle::medium) : style_(style) {}
  ImpactFeedbackStyle style() const { return style_; }
  void prepare() {}
  void impactOccurred();

  // Every impact so far, in order.
  static std::vector<ImpactFeedbackStyle> occurredImpacts();
  static void resetRecord();

private:
  ImpactFeedbackStyle style_;
};

}  // namespace ui
