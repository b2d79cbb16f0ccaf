/*
 * Declares a slider, a page control, an activity indicator and a visual effect view, mostly as
 * holders of state. Setters with an inline body only store their value and trigger nothing else.
 * Those declared without a body concern values tied to one another, such as a value and its
 * limits, or stopping and hiding. Each view type has a make function that returns it in a
 * shared_ptr.
 */
#pragma once

#include "platform/ui/Control.hpp"

namespace ui {

// The value always stays within [minimumValue, maximumValue].
class Slider : public Control {
public:
  explicit Slider(Rect frame = {}) : Control(frame) {}
  // Views join a hierarchy through shared pointers, so this is the handy way to create one that
  // will be added to a parent.
  static std::shared_ptr<Slider> make(Rect frame = {}) { return std::make_shared<Slider>(frame); }
  std::string typeName() const override { return "Slider"; }

  float value() const { return value_; }
  void setValue(float value, bool animated = false);
  float minimumValue() const { return minimum_; }
  // The order of calls matters because the value has to fit the limits in force. To show 50 on a
  // scale of 0 to 100, raise the maximum first: under the initial maximum of 1, a value of 50
  // cannot stand.
  void setMinimumValue(float minimum);
  float maximumValue() const { return maximum_; }
  void setMaximumValue(float maximum);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  // An empty optional means that no tint has been set, which differs from any real color; the
  // other tints work the same way.
  const std::optional<Color>& minimumTrackTintColor() const { return minimumTrackTint_; }
  void setMinimumTrackTintColor(std::optional<Color> color) { minimumTrackTint_ = std::move(color); }
  const std::optional<Color>& maximumTrackTintColor() const { return maximumTrackTint_; }
  void setMaximumTrackTintColor(std::optional<Color> color) { maximumTrackTint_ = std::move(color); }
  const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> color) { thumbTint_ = std::move(color); }

  // A user drag to `value`: value-changed fires for each step when continuous,
  // once at the end otherwise.
  void dragTo(float value, int steps = 1);

private:
  float clamp(float value) const;
  float value_ = 0;
  // The starting value 0 lies within the starting limits 0 and 1, so the range rule holds from
  // construction on. New defaults must keep it so.
  float minimum_ = 0;
  float maximum_ = 1;
  bool continuous_ = true;
  std::optional<Color> minimumTrackTint_;
  std::optional<Color> maximumTrackTint_;
  std::optional<Color> thumbTint_;
};

class PageControl : public Control {
public:
  explicit PageControl(Rect frame = {}) : Control(frame) {}
  static std::shared_ptr<PageControl> make() { return std::make_shared<PageControl>(); }
  std::string typeName() const override { return "PageControl"; }

  int numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int pages);
  // Clamped into the pages.
  int currentPage() const { return currentPage_; }
  // Set the number of pages first: a new control has zero pages, so an index such as 2 has no page
  // to refer to yet.
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
  const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
  void setPageIndicatorTintColor(std::optional<Color> color) { pageTint_ = std::move(color); }
  const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = std::move(color); }

private:
  int numberOfPages_ = 0;
  int currentPage_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> pageTint_;
  std::optional<Color> currentTint_;
};

enum class ActivityIndicatorStyle { medium, large };

class ActivityIndicatorView : public View {
public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::medium) : style_(style) {
    // A new indicator is stopped and hides when stopped, so it has to begin hidden. This line and
    // the defaults of hidesWhenStopped_ and animating_ belong together; changing one means
    // checking the others.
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
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

enum class BlurStyle { light, dark, extraLight, regular, prominent, systemMaterial, systemMaterialDark,
                       systemMaterialLight, systemThinMaterial, systemUltraThinMaterial, systemChromeMaterial };

// The effect a visual effect view shows: a blur, or vibrancy over a blur.
struct VisualEffect {
  enum class Kind { blur, vibrancy };
  Kind kind = Kind::blur;
  BlurStyle blurStyle = BlurStyle::regular;
  // Compares both fields, so two vibrancy effects over different blur styles are not equal.
  bool operator==(const VisualEffect&) const = default;
};

class VisualEffectView : public View {
public:
  explicit VisualEffectView(std::optional<VisualEffect> effect = std::nullopt)
      : effect_(effect), contentView_(std::make_shared<View>()) {
    // The content view exists and is a subview from the start, and no setter replaces it. Callers
    // add their own views to it through contentView().
    addSubview(contentView_);
  }
  static std::shared_ptr<VisualEffectView> make(std::optional<VisualEffect> effect = std::nullopt) {
    return std::make_shared<VisualEffectView>(effect);
  }
  std::string typeName() const override { return "VisualEffectView"; }

  const std::optional<VisualEffect>& effect() const { return effect_; }
  void setEffect(std::optional<VisualEffect> effect) { effect_ = effect; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }

private:
  // Empty when the view has no effect, which is also the default.
  std::optional<VisualEffect> effect_;
  std::shared_ptr<View> contentView_;
};

}  // namespace ui
