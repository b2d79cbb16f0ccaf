#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app/Animation.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/app/Layer.hpp"
#include "platform/ui/app/LayoutAnchor.hpp"
#include "platform/ui/app/Responder.hpp"

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class LayoutGuide;
class ViewController;
class Window;

enum class ContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, redraw, center, top, bottom, left, right };
enum class LayoutAxis { horizontal, vertical };

// A retained view without drawing: every property is stored and readable,
// the tree keeps order, and the hooks run in the platform's order.
class View : public Responder, public LayoutItem {
public:
  explicit View(Rect frame = {});
  ~View() override;

  static std::shared_ptr<View> make(Rect frame = {}) { return std::make_shared<View>(frame); }
  // The type's name for inspection output.
  virtual std::string typeName() const { return "View"; }

  // Geometry. The bounds size follows the frame size; the bounds origin is the
  // scroll position of the content.
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Rect bounds() const { return {boundsOrigin_, frame_.size}; }
  void setBounds(Rect bounds);
  Point center() const { return {frame_.midX(), frame_.midY()}; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& transform);

  // Appearance.
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  // The tint in effect: the own one, else the nearest ancestor's, else the system blue.
  Color tintColor() const;
  const std::optional<Color>& ownTintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  // Identity and accessibility.
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  const std::optional<std::string>& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::optional<std::string> identifier) {
    accessibilityIdentifier_ = std::move(identifier);
  }
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }
  bool isAccessibilityElement() const { return isAccessibilityElement_; }
  void setIsAccessibilityElement(bool element) { isAccessibilityElement_ = element; }

  // Interaction.
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  // Hidden, transparent or non-interactive here or on the way up: touches never arrive.
  bool canReceiveTouches() const;

  // Hierarchy.
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  View* superviewPointer() const { return superview_.get(); }
  // The window this view is in, if any.
  std::shared_ptr<Window> window() const;
  Window* windowPointer() const { return window_.get(); }
  // Appends on top; a view that has a parent moves.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling);
  // Also deactivates the constraints that tie the removed subtree to the rest.
  void removeFromSuperview();
  void bringSubviewToFront(const View& view);
  void sendSubviewToBack(const View& view);
  bool isDescendant(const View& ancestor) const;
  // Depth-first over strict descendants.
  std::shared_ptr<View> viewWithTag(int tag);
  bool containsSubview(int tag) const;
  // The controller whose root view this is.
  ViewController* owningViewController() const { return owningController_.get(); }

  // Layout.
  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  // Runs layoutSubviews() where a layout is pending, parents before children.
  void layoutIfNeeded();
  std::size_t layoutSubviewsCount() const { return layoutCount_; }
  virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
  void invalidateIntrinsicContentSize();
  std::size_t intrinsicContentSizeInvalidations() const { return intrinsicInvalidations_; }
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();
  virtual Size systemLayoutSizeFitting(Size target, float horizontalPriority = 1000, float verticalPriority = 50) const;
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizing_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates) { translatesAutoresizing_ = translates; }
  float contentHuggingPriority(LayoutAxis axis) const;
  void setContentHuggingPriority(float priority, LayoutAxis axis);
  float contentCompressionResistancePriority(LayoutAxis axis) const;
  void setContentCompressionResistancePriority(float priority, LayoutAxis axis);
  EdgeInsets layoutMargins() const;
  void setLayoutMargins(EdgeInsets margins);
  const DirectionalEdgeInsets& directionalLayoutMargins() const { return layoutMargins_; }
  void setDirectionalLayoutMargins(DirectionalEdgeInsets margins);
  bool preservesSuperviewLayoutMargins() const { return preservesSuperviewLayoutMargins_; }
  void setPreservesSuperviewLayoutMargins(bool preserves) { preservesSuperviewLayoutMargins_ = preserves; }
  // Settable so tests can model a notch or home indicator.
  EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
  void setSafeAreaInsets(EdgeInsets insets) { safeAreaInsets_ = insets; }

  // Constraints.
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  // Installs on this view and activates.
  void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  // Active constraints that tie this view, wherever they are installed.
  std::vector<std::shared_ptr<LayoutConstraint>> constraintsAffecting() const;
  const std::shared_ptr<LayoutGuide>& safeAreaLayoutGuide();
  const std::shared_ptr<LayoutGuide>& layoutMarginsGuide();
  const std::shared_ptr<LayoutGuide>& readableContentGuide();
  void addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);
  const std::vector<std::shared_ptr<LayoutGuide>>& layoutGuides() const { return guides_; }

  // Coordinates. A null view means the window (or the root of a detached tree).
  Rect convertRectTo(Rect rect, const View* view) const;
  Rect convertRectFrom(Rect rect, const View* view) const;
  Point convertPointTo(Point point, const View* view) const;
  Point convertPointFrom(Point point, const View* view) const;

  // Editing. Resigns the first responder when it is this view or below it.
  bool endEditing(bool force);

  // Gestures.
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const GestureRecognizer& recognizer);

  // Traits: the window's, unless the view overrides its style.
  TraitCollection traitCollection() const;
  UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
  void setOverrideUserInterfaceStyle(UserInterfaceStyle style);

  // Drawing: runs draw(bounds) with a recording context made current.
  std::shared_ptr<GraphicsContext> display();
  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }

  // Animation. The block runs at once, so final values show immediately; the
  // completion runs on the main queue after delay + duration of clock time
  // (at once, when animations are disabled). Changed properties leave records
  // on the layers (Layer::animations()); the latest calls (recentRecordLimit)
  // are listed in recordedAnimations().
  static void animate(double duration, std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  static void animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                      std::function<void(bool)> completion = nullptr);
  // Keyframes: inside the block, addKeyframe() runs each frame's block and
  // records the resulting transform and alpha of every view it changed.
  static void animateKeyframes(double duration, double delay, AnimationOptions options,
                               std::function<void()> animations, std::function<void(bool)> completion = nullptr);
  static void addKeyframe(double relativeStartTime, double relativeDuration, const std::function<void()>& block);
  static void transition(View& view, double duration, AnimationOptions options, std::function<void()> animations,
                         std::function<void(bool)> completion = nullptr);
  static void performWithoutAnimation(const std::function<void()>& block);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);
  static const std::vector<AnimationRequest>& recordedAnimations();
  static void clearRecordedAnimations();

  // LayoutItem
  View* owningView() const override { return const_cast<View*>(this); }
  std::weak_ptr<void> itemLifetime() const override { return lifetime(); }

protected:
  virtual void layoutSubviews() {}
  virtual void draw(Rect rect);
  virtual void willMoveToWindow(Window* newWindow);
  virtual void didMoveToWindow() {}
  virtual void willMoveToSuperview(View* newSuperview);
  virtual void didMoveToSuperview() {}
  virtual void didAddSubview(View& subview);
  virtual void willRemoveSubview(View& subview);
  virtual void traitCollectionDidChange(const TraitCollection& previous);
  virtual void tintColorDidChange() {}

  // Records a change of `keyPath` on this view's layer when inside an animation block.
  void noteAnimatableChange(const char* keyPath);

private:
  friend class Application;
  friend class LayoutConstraint;
  friend class ViewController;
  friend class Window;
  friend class StackView;
  void detachFromParent();
  void setWindowRecursively(Window* window);
  void deactivateConstraintsCrossing(const View& root);
  void notifyTraitChange(const TraitCollection& previous);
  void notifyTintChange();
  void layoutSubtree();
  std::optional<UserInterfaceStyle> effectiveOverride() const;
  Point originInWindow() const;

  Rect frame_;
  Point boundsOrigin_;
  AffineTransform transform_;
  std::optional<Color> backgroundColor_;
  double alpha_ = 1;
  bool hidden_ = false;
  std::optional<Color> tintColor_;
  ContentMode contentMode_ = ContentMode::scaleToFill;
  std::shared_ptr<Layer> layer_ = Layer::make();
  int tag_ = 0;
  std::optional<std::string> accessibilityIdentifier_;
  std::optional<std::string> accessibilityLabel_;
  bool isAccessibilityElement_ = false;
  bool userInteractionEnabled_ = true;
  std::vector<std::shared_ptr<View>> subviews_;
  Weak<View> superview_;
  Weak<Window> window_;
  Weak<ViewController> owningController_;
  bool needsLayout_ = true;
  std::size_t layoutCount_ = 0;
  std::size_t intrinsicInvalidations_ = 0;
  bool translatesAutoresizing_ = true;
  float hugging_[2] = {250, 250};
  float compression_[2] = {750, 750};
  DirectionalEdgeInsets layoutMargins_{8, 8, 8, 8};
  bool preservesSuperviewLayoutMargins_ = false;
  EdgeInsets safeAreaInsets_;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::vector<std::shared_ptr<LayoutGuide>> guides_;
  std::shared_ptr<LayoutGuide> safeAreaGuide_;
  std::shared_ptr<LayoutGuide> marginsGuide_;
  std::shared_ptr<LayoutGuide> readableGuide_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::unspecified;
  bool needsDisplay_ = true;
};

// A rectangle other constraints can tie to, owned by a view.
class LayoutGuide : public Object, public LayoutItem {
public:
  explicit LayoutGuide(std::string identifier = {}) : identifier_(std::move(identifier)) {}

  View* owningView() const override { return owner_.get(); }
  std::weak_ptr<void> itemLifetime() const override { return lifetime(); }
  const std::string& identifier() const { return identifier_; }
  // The guide's rectangle in its view: set by tests or by layout code.
  Rect layoutFrame() const { return layoutFrame_; }
  void setLayoutFrame(Rect frame) { layoutFrame_ = frame; }

private:
  friend class View;
  std::string identifier_;
  Weak<View> owner_;
  Rect layoutFrame_;
};

}  // namespace ui
