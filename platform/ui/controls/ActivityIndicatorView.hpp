/*
 * Holds the state of a busy indicator: style, color and a running flag, with no drawing or timing
 * of its own. Starting and stopping drive the inherited hidden state.
 */
#pragma once

#include <optional>

#include "platform/ui/app/View.hpp"

namespace ui {

enum class ActivityIndicatorStyle { medium, large };

class ActivityIndicatorView : public View {
public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::medium) : style_(style) {
    // Matches the field defaults, stopped and hiding when stopped, so a new indicator stays out of
    // sight until startAnimating().
    setHidden(true);
  }
  static std::shared_ptr<ActivityIndicatorView> make(ActivityIndicatorStyle style = ActivityIndicatorStyle::medium) {
    return std::make_shared<ActivityIndicatorView>(style);
  }
  std::string typeName() const override { return "ActivityIndicatorView"; }

  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle style) { style_ = style; }
  const std::optional<Color>& color() const { return color_; }
  void setColor(std::optional<Color> color) { color_ = std::move(color); }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();

private:
  ActivityIndicatorStyle style_;
  std::optional<Color> color_;
  // When false, stopping leaves the view's hidden state as it is.
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

}  // namespace ui
