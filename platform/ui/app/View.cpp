/*
 * Keeps the view tree and what hangs on it: geometry, constraints, guides, gesture recognizers,
 * inherited traits and animation records. Each view shares ownership of its subviews, while links
 * to superview and window are plain back references that the insert and remove paths keep in step.
 * Inherited values such as tint, style and touchability are found by walking up the superviews;
 * layout, window and trait changes travel down. Property setters take effect at once and, inside
 * an animation block, also leave a record on the layer, using the innermost entry of a shared
 * animation stack.
 */
#include "platform/ui/app/View.hpp"

#include <algorithm>

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/app/GraphicsContext.hpp"
#include "platform/ui/app/Identical.hpp"
#include "platform/ui/app/RecentRecords.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui {

namespace {

// One running animation block. Blocks can nest, and property changes go to the innermost, the back
// of the stack.
struct AnimationContext {
  AnimationRequest request;
  std::shared_ptr<AnimationTransaction> transaction;
  // Set while a keyframe block runs: views whose transform or alpha it changed.
  bool capturingKeyframe = false;
  std::vector<Weak<View>> keyframeViews;
};

std::vector<AnimationContext>& animationStack() {
  static std::vector<AnimationContext> stack;
  return stack;
}

std::vector<AnimationRequest>& requestLog() {
  static std::vector<AnimationRequest> log;
  return log;
}

bool& animationsEnabledFlag() {
  static bool enabled = true;
  return enabled;
}

// Runs the block synchronously with its context on the stack, then arranges the completion. With
// delay 0.1 and duration 0.3 the completion is queued for 0.4 seconds later.
void runAnimation(AnimationRequest request, const std::function<void()>& animations,
                  std::function<void(bool)> completion) {
  // Noted first because the completion is moved away later, and the logged copy must already carry
  // the flag.
  request.hasCompletion = static_cast<bool>(completion);
  keepRecent(requestLog(), request);
  auto transaction = std::make_shared<AnimationTransaction>();
  // Read once, so the push and the pop below stay paired even if the block switches animations on
  // or off.
  bool enabled = View::areAnimationsEnabled();
  if (enabled) animationStack().push_back({request, transaction, false, {}});
  if (animations) animations();
  if (enabled) animationStack().pop_back();
  if (!completion) return;
  // With animations off the completion runs before this call returns, and reports success.
  if (!enabled) {
    completion(true);
    return;
  }
  // A repeating animation never finishes on its own.
  if (contains(request.options, AnimationOptions::repeat)) return;
  platform::dispatch::Queue::main()->asyncAfter(
      platform::dispatch::seconds(request.delay + request.duration),
      [completion = std::move(completion), transaction] { completion(!transaction->interrupted); });
}

// True for the root itself, for views below it and for guides those views own.
bool inSubtree(const LayoutItem* item, const View& root) {
  if (!item) return false;
  View* owner = item->owningView();
  return owner && owner->isDescendant(root);
}

}  // namespace

View::View(Rect frame) : frame_(frame) {
  layer_->view_ = this;
  layer_->setFrame(frame);
}

// Constraints and subviews may have other owners and outlive this view. They are cut loose here:
// the constraints read as inactive, without a logged event, and the subviews lose both superview
// and window.
View::~View() {
  for (auto& constraint : constraints_) constraint->installedOn_ = nullptr;
  for (auto& subview : subviews_) {
    subview->superview_ = nullptr;
    subview->setWindowRecursively(nullptr);
  }
}

// MARK: geometry and appearance

void View::setFrame(Rect frame) {
  // Only a new size asks for layout; a pure move records position and leaves the subviews alone.
  // The change is noted before frame_ is overwritten.
  if (frame.size != frame_.size) {
    noteAnimatableChange("bounds");
    setNeedsLayout();
  }
  if (frame.origin != frame_.origin) noteAnimatableChange("position");
  frame_ = frame;
  layer_->setFrame(frame);
}

// Resizes around the centre. A frame at (10, 10) sized 100 x 50 has its centre at (60, 35), so
// bounds of 60 x 30 move the origin to (30, 20). The bounds origin shifts the content and not the
// frame.
void View::setBounds(Rect bounds) {
  boundsOrigin_ = bounds.origin;
  setFrame({{frame_.midX() - bounds.size.width / 2, frame_.midY() - bounds.size.height / 2}, bounds.size});
}

void View::setCenter(Point center) {
  setFrame({{center.x - frame_.size.width / 2, center.y - frame_.size.height / 2}, frame_.size});
}

void View::setTransform(const AffineTransform& transform) {
  noteAnimatableChange("transform");
  transform_ = transform;
}

void View::setBackgroundColor(std::optional<Color> color) {
  noteAnimatableChange("backgroundColor");
  backgroundColor_ = std::move(color);
}

void View::setAlpha(double alpha) {
  noteAnimatableChange("opacity");
  alpha_ = std::clamp(alpha, 0.0, 1.0);
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  // The parent may arrange its subviews differently once one of them is hidden or shown.
  if (auto* parent = superview_.get()) parent->setNeedsLayout();
}

// The nearest view with its own tint wins, starting with this one; system blue applies when the
// whole chain has none.
Color View::tintColor() const {
  for (const View* view = this; view; view = view->superview_.get())
    if (view->tintColor_) return *view->tintColor_;
  return Color::systemBlue();
}

void View::setTintColor(std::optional<Color> color) {
  tintColor_ = std::move(color);
  notifyTintChange();
}

void View::notifyTintChange() {
  tintColorDidChange();
  for (auto& subview : subviews_)
    if (!subview->tintColor_) subview->notifyTintChange();
}

bool View::canReceiveTouches() const {
  for (const View* view = this; view; view = view->superview_.get()) {
    if (view->hidden_ || view->alpha_ < 0.01 || !view->userInteractionEnabled_) return false;
  }
  return true;
}

// MARK: hierarchy

std::shared_ptr<Window> View::window() const { return window_.lock(); }

// The index lies past the end on purpose; insertSubview() clamps it, which appends the view on
// top.
void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size() + 1); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
  // Refusing an ancestor keeps the tree free of cycles, which the loops up and down it would never
  // leave.
  if (!view || view.get() == this || isDescendant(*view)) return;
  // A view that is already a child is only reordered: no hooks run and no layout is requested.
  if (view->superview_.get() == this) {
    std::erase(subviews_, view);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    return;
  }
  // Leaving the old parent first also turns off constraints that tied the view to its former
  // surroundings.
  view->removeFromSuperview();
  view->willMoveToSuperview(this);
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
  view->superview_ = this;
  // The superview link is set before this, so the window hooks already see the new place in the
  // tree.
  view->setWindowRecursively(window_.get());
  didAddSubview(*view);
  view->didMoveToSuperview();
  setNeedsLayout();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View& sibling) {
  auto found = findIdentical(subviews_, sibling);
  insertSubview(view, static_cast<std::size_t>(found - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View& sibling) {
  auto found = findIdentical(subviews_, sibling);
  insertSubview(view,
                found == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(found - subviews_.begin()) + 1);
}

// Undoes insertSubview() in a fixed order: constraints first, then the will hooks while the view
// is still attached, then the links, then the did hook. A view without a parent is left as it is.
void View::removeFromSuperview() {
  View* parent = superview_.get();
  if (!parent) return;
  auto found =
      std::find_if(parent->subviews_.begin(), parent->subviews_.end(), [this](auto& v) { return v.get() == this; });
  if (found == parent->subviews_.end()) return;
  // The parent's list may hold the last reference, and the view is still used after the erase.
  std::shared_ptr<View> keepAlive = *found;
  // A constraint sits on the common ancestor of its items, which can be any view above, so the
  // whole chain is searched. Constraints held inside the removed subtree are not visited and stay
  // active.
  for (View* ancestor = parent; ancestor; ancestor = ancestor->superview_.get())
    ancestor->deactivateConstraintsCrossing(*this);
  willMoveToSuperview(nullptr);
  parent->willRemoveSubview(*this);
  std::erase(parent->subviews_, keepAlive);
  superview_ = nullptr;
  setWindowRecursively(nullptr);
  didMoveToSuperview();
  parent->setNeedsLayout();
}

void View::deactivateConstraintsCrossing(const View& root) {
  // Iterates over a copy, because switching a constraint off erases it from constraints_.
  auto installed = constraints_;
  for (auto& constraint : installed) {
    if (inSubtree(constraint->firstItem(), root) || inSubtree(constraint->secondItem(), root))
      constraint->setActive(false);
  }
}

void View::bringSubviewToFront(const View& view) {
  if (auto moved = takeIdentical(subviews_, view)) subviews_.push_back(std::move(moved));
}

void View::sendSubviewToBack(const View& view) {
  if (auto moved = takeIdentical(subviews_, view)) subviews_.insert(subviews_.begin(), std::move(moved));
}

bool View::isDescendant(const View& ancestor) const {
  for (const View* view = this; view; view = view->superview_.get())
    if (view == &ancestor) return true;
  return false;
}

// Searches depth first and tests this view before its subviews, so the first match in front of its
// own children wins. containsSubview() leaves this view itself out.
std::shared_ptr<View> View::viewWithTag(int tag) {
  if (tag_ == tag) return sharedAs<View>();
  for (auto& subview : subviews_)
    if (auto found = subview->viewWithTag(tag)) return found;
  return nullptr;
}

bool View::containsSubview(int tag) const {
  for (auto& subview : subviews_)
    if (subview->tag_ == tag || subview->containsSubview(tag)) return true;
  return false;
}

void View::setWindowRecursively(Window* window) {
  // Stops here when nothing changes, so the hooks run only on a real move.
  if (window_.get() == window) return;
  Window* previous = window_.get();
  willMoveToWindow(window);
  window_ = window;
  // A view that leaves its window gives up first-responder status. A direct change from one window
  // to another doesn't trigger this.
  if (previous && !window && isFirstResponder()) resignFirstResponder();
  // Subviews are done between the two hooks: a parent hears of the move before its children and of
  // its completion after them.
  for (auto& subview : subviews_) subview->setWindowRecursively(window);
  didMoveToWindow();
}

void View::willMoveToWindow(Window*) {}
void View::willMoveToSuperview(View*) {}
void View::didAddSubview(View&) {}
void View::willRemoveSubview(View&) {}
void View::traitCollectionDidChange(const TraitCollection&) {}
void View::draw(Rect) {}

// MARK: layout

void View::layoutIfNeeded() { layoutSubtree(); }

// Lays out from the top down, so a parent has set its subviews' frames before they arrange their
// own content. Clean views are still passed through, as a view deeper down may need layout.
void View::layoutSubtree() {
  if (needsLayout_) {
    // Cleared before the call, so a request made during layoutSubviews() isn't wiped and is met by
    // a later pass.
    needsLayout_ = false;
    ++layoutCount_;
    layoutSubviews();
  }
  // A copy, since layout code may add or remove subviews during the loop.
  auto children = subviews_;
  for (auto& subview : children) subview->layoutSubtree();
}

void View::invalidateIntrinsicContentSize() {
  ++intrinsicInvalidations_;
  if (auto* parent = superview_.get()) parent->setNeedsLayout();
}

// The default answers with the current size, so sizeToFit() changes nothing until a subclass
// overrides this.
Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() { setFrame({frame_.origin, sizeThatFits(frame_.size)}); }

Size View::systemLayoutSizeFitting(Size, float, float) const {
  Size intrinsic = intrinsicContentSize();
  // Negative intrinsic sizes become zero: (-1, 20) gives (0, 20). The target size and priorities
  // have no effect here.
  return {std::max(intrinsic.width, 0.0), std::max(intrinsic.height, 0.0)};
}

// The comparison serves as the index: slot 1 is vertical, slot 0 horizontal.
float View::contentHuggingPriority(LayoutAxis axis) const { return hugging_[axis == LayoutAxis::vertical]; }
void View::setContentHuggingPriority(float priority, LayoutAxis axis) {
  hugging_[axis == LayoutAxis::vertical] = priority;
}
float View::contentCompressionResistancePriority(LayoutAxis axis) const {
  return compression_[axis == LayoutAxis::vertical];
}
void View::setContentCompressionResistancePriority(float priority, LayoutAxis axis) {
  compression_[axis == LayoutAxis::vertical] = priority;
}

// Leading is taken as left and trailing as right, whatever the reading direction.
// setLayoutMargins() uses the same mapping, so values survive a round trip.
EdgeInsets View::layoutMargins() const {
  return {layoutMargins_.top, layoutMargins_.leading, layoutMargins_.bottom, layoutMargins_.trailing};
}

void View::setLayoutMargins(EdgeInsets margins) {
  setDirectionalLayoutMargins({margins.top, margins.left, margins.bottom, margins.right});
}

void View::setDirectionalLayoutMargins(DirectionalEdgeInsets margins) {
  layoutMargins_ = margins;
  setNeedsLayout();
}

// MARK: constraints

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  if (!constraint) return;
  if (constraint->installedOn() == this) return;
  // Moves the constraint here from any earlier holder. Unlike setActive(), this takes the given
  // view as holder without looking for the items' common ancestor.
  constraint->uninstall();
  constraint->install(this);
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& constraint : constraints) addConstraint(constraint);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  // A constraint held by another view is left active.
  if (constraint && constraint->installedOn() == this) constraint->setActive(false);
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& constraint : constraints) removeConstraint(constraint);
}

// Collects constraints that tie this view or one of its guides. addConstraint() can place a
// constraint on any view, so this looks at the view, all its ancestors and its whole subtree,
// reading each list once.
std::vector<std::shared_ptr<LayoutConstraint>> View::constraintsAffecting() const {
  std::vector<std::shared_ptr<LayoutConstraint>> found;
  auto collect = [&](const View& holder) {
    for (auto& constraint : holder.constraints_) {
      bool mine = constraint->involves(this);
      for (auto& guide : guides_) mine = mine || constraint->involves(guide.get());
      if (mine) found.push_back(constraint);
    }
  };
  for (const View* view = this; view; view = view->superview_.get()) collect(*view);
  std::function<void(const View&)> below = [&](const View& view) {
    for (auto& subview : view.subviews_) {
      collect(*subview);
      below(*subview);
    }
  };
  below(*this);
  return found;
}

void View::addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
  if (!guide || guide->owner_.get() == this) return;
  guide->owner_ = this;
  guides_.push_back(guide);
}

// Made on first use and kept, so later calls return the same guide and constraints tied to it
// remain valid.
const std::shared_ptr<LayoutGuide>& View::safeAreaLayoutGuide() {
  if (!safeAreaGuide_) {
    safeAreaGuide_ = std::make_shared<LayoutGuide>("UIViewSafeAreaLayoutGuide");
    addLayoutGuide(safeAreaGuide_);
  }
  return safeAreaGuide_;
}

const std::shared_ptr<LayoutGuide>& View::layoutMarginsGuide() {
  if (!marginsGuide_) {
    marginsGuide_ = std::make_shared<LayoutGuide>("UIViewLayoutMarginsGuide");
    addLayoutGuide(marginsGuide_);
  }
  return marginsGuide_;
}

const std::shared_ptr<LayoutGuide>& View::readableContentGuide() {
  if (!readableGuide_) {
    readableGuide_ = std::make_shared<LayoutGuide>("UIViewReadableContentGuide");
    addLayoutGuide(readableGuide_);
  }
  return readableGuide_;
}

// MARK: coordinates (transforms are not applied)

Point View::originInWindow() const {
  Point origin{-boundsOrigin_.x, -boundsOrigin_.y};
  for (const View* view = this; view->superview_.get(); view = view->superview_.get()) {
    origin.x += view->frame_.origin.x;
    origin.y += view->frame_.origin.y;
    const View* parent = view->superview_.get();
    origin.x -= parent->boundsOrigin_.x;
    origin.y -= parent->boundsOrigin_.y;
  }
  return origin;
}

// Goes through root coordinates: with the origin (10, -30), point (5, 40) becomes (15, 10). A null
// view asks for that value itself. Otherwise both views should share a root, or the two origins
// have no common base.
Point View::convertPointTo(Point point, const View* view) const {
  Point mine = originInWindow();
  Point inWindow{point.x + mine.x, point.y + mine.y};
  if (!view) return inWindow;
  Point theirs = view->originInWindow();
  return {inWindow.x - theirs.x, inWindow.y - theirs.y};
}

Point View::convertPointFrom(Point point, const View* view) const {
  Point inWindow = view ? view->convertPointTo(point, nullptr) : point;
  Point mine = originInWindow();
  return {inWindow.x - mine.x, inWindow.y - mine.y};
}

Rect View::convertRectTo(Rect rect, const View* view) const {
  // A null rectangle has no position to convert, so it passes through unchanged.
  if (rect.isNull()) return rect;
  return {convertPointTo(rect.origin, view), rect.size};
}

Rect View::convertRectFrom(Rect rect, const View* view) const {
  if (rect.isNull()) return rect;
  return {convertPointFrom(rect.origin, view), rect.size};
}

// MARK: editing, gestures, traits, drawing

bool View::endEditing(bool) {
  auto* responder = dynamic_cast<View*>(Responder::currentFirstResponderPointer());
  // Acts only when the first responder is this view or lies below it; otherwise the focus stays
  // where it is.
  if (!responder || !responder->isDescendant(*this)) return false;
  return responder->resignFirstResponder();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  // A recognizer belongs to one view at a time, so it is taken off the previous one. Adding it
  // again to the same view does nothing, which avoids duplicates.
  if (View* previous = recognizer->view()) {
    if (previous == this) return;
    previous->removeGestureRecognizer(*recognizer);
  }
  recognizers_.push_back(recognizer);
  recognizer->view_ = this;
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
  if (auto removed = takeIdentical(recognizers_, recognizer)) removed->view_ = nullptr;
}

// The nearest override wins, and at each level the view's own setting comes before that of its
// controller.
std::optional<UserInterfaceStyle> View::effectiveOverride() const {
  for (const View* view = this; view; view = view->superview_.get()) {
    if (view->overrideStyle_ != UserInterfaceStyle::unspecified) return view->overrideStyle_;
    if (auto* controller = view->owningController_.get()) {
      if (controller->overrideUserInterfaceStyle() != UserInterfaceStyle::unspecified)
        return controller->overrideUserInterfaceStyle();
    }
  }
  return std::nullopt;
}

TraitCollection View::traitCollection() const {
  TraitCollection traits = Screen::main().traitCollection();
  if (auto style = effectiveOverride()) traits.userInterfaceStyle = *style;
  return traits;
}

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle style) {
  if (style == overrideStyle_) return;
  // Taken before the change and compared after it, so an override equal to the inherited style
  // notifies nobody.
  TraitCollection previous = traitCollection();
  overrideStyle_ = style;
  if (traitCollection() != previous) notifyTraitChange(previous);
}

void View::notifyTraitChange(const TraitCollection& previous) {
  traitCollectionDidChange(previous);
  if (auto* controller = owningController_.get()) controller->traitCollectionDidChange(previous);
  // A copy, as the callbacks may change the subviews.
  auto children = subviews_;
  for (auto& subview : children) {
    if (subview->overrideStyle_ == UserInterfaceStyle::unspecified) subview->notifyTraitChange(previous);
  }
}

// Draws the full bounds into a new context on every call, whether or not a redraw was requested.
std::shared_ptr<GraphicsContext> View::display() {
  auto context = std::make_shared<GraphicsContext>();
  GraphicsContext::Scope scope(*context);
  draw(bounds());
  needsDisplay_ = false;
  return context;
}

// MARK: animation

void View::noteAnimatableChange(const char* keyPath) {
  auto& stack = animationStack();
  if (stack.empty()) return;
  AnimationContext& context = stack.back();
  // During a keyframe block the view is only remembered, once; addKeyframe() reads its values when
  // the block ends.
  if (context.capturingKeyframe) {
    bool known = std::any_of(context.keyframeViews.begin(), context.keyframeViews.end(),
                             [this](const Weak<View>& v) { return v.get() == this; });
    if (!known) context.keyframeViews.emplace_back(this);
    return;
  }
  LayerAnimation animation;
  animation.keyPath = keyPath;
  animation.duration = context.request.duration;
  animation.delay = context.request.delay;
  animation.options = context.request.options;
  animation.transaction = context.transaction;
  layer_->addAnimation(std::move(animation), keyPath);
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
  animate(duration, 0, AnimationOptions::none, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  runAnimation({AnimationRequest::Kind::basic, duration, delay, options, false}, animations, std::move(completion));
}

void View::animateKeyframes(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                            std::function<void(bool)> completion) {
  runAnimation({AnimationRequest::Kind::keyframes, duration, delay, options, false}, animations, std::move(completion));
}

// Outside a keyframe animation the block simply runs, and its changes are noted like other
// changes.
void View::addKeyframe(double relativeStartTime, double relativeDuration, const std::function<void()>& block) {
  auto& stack = animationStack();
  if (stack.empty() || stack.back().request.kind != AnimationRequest::Kind::keyframes) {
    if (block) block();
    return;
  }
  stack.back().capturingKeyframe = true;
  stack.back().keyframeViews.clear();
  if (block) block();
  // Looked up again because the block may have started nested animations, and growing the stack
  // can move its entries.
  AnimationContext& context = animationStack().back();
  context.capturingKeyframe = false;
  for (auto& weakView : context.keyframeViews) {
    View* view = weakView.get();
    if (!view) continue;
    Keyframe frame{relativeStartTime, relativeDuration, view->transform_, view->alpha_};
    const LayerAnimation* existing = view->layer_->animation("keyframes");
    // Frames of one animation gather in one record: two calls, at 0 and at 0.5, that touch the
    // same view give one record with two frames. A record from another transaction is not
    // extended.
    if (existing && existing->transaction == context.transaction) {
      // Copied first, since the erase below invalidates the existing pointer.
      LayerAnimation updated = *existing;
      updated.keyframes.push_back(frame);
      view->layer_->animations_.erase(std::find_if(view->layer_->animations_.begin(), view->layer_->animations_.end(),
                                                   [](auto& entry) { return entry.first == "keyframes"; }));
      view->layer_->animations_.emplace_back("keyframes", std::move(updated));
    } else {
      LayerAnimation animation;
      animation.keyPath = "keyframes";
      animation.duration = context.request.duration;
      animation.delay = context.request.delay;
      animation.options = context.request.options;
      animation.transaction = context.transaction;
      animation.keyframes.push_back(frame);
      view->layer_->addAnimation(std::move(animation), "keyframes");
    }
  }
  context.keyframeViews.clear();
}

void View::transition(View&, double duration, AnimationOptions options, std::function<void()> animations,
                      std::function<void(bool)> completion) {
  runAnimation({AnimationRequest::Kind::transition, duration, 0, options, false}, animations, std::move(completion));
}

// Restores the earlier value instead of true, so an inner call doesn't switch animations back on
// for the outer one.
void View::performWithoutAnimation(const std::function<void()>& block) {
  bool previous = animationsEnabledFlag();
  animationsEnabledFlag() = false;
  if (block) block();
  animationsEnabledFlag() = previous;
}

bool View::areAnimationsEnabled() { return animationsEnabledFlag(); }
void View::setAnimationsEnabled(bool enabled) { animationsEnabledFlag() = enabled; }
const std::vector<AnimationRequest>& View::recordedAnimations() { return requestLog(); }
void View::clearRecordedAnimations() { requestLog().clear(); }

}  // namespace ui
