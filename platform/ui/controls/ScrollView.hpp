#pragma once

#include <cstddef>
#include <memory>

#include "platform/ui/app/View.hpp"
#include "platform/ui/app/WeakDelegate.hpp"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

enum class KeyboardDismissMode { none, onDrag, interactive };

// Content offset is the bounds origin. Nothing scrolls by itself: offsets,
// sizes and the dragging state are set by code or tests.
class ScrollView : public View, public WeakDelegate<ScrollViewDelegate> {
public:
  // How long an animated offset change takes before the end-of-animation call.
  static constexpr double scrollAnimationDuration = 0.3;

  explicit ScrollView(Rect frame = {});
  static std::shared_ptr<ScrollView> make(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }
  std::string typeName() const override { return "ScrollView"; }

  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset);
  // Animated changes take effect at once and report the end after scrollAnimationDuration.
  void setContentOffset(Point offset, bool animated);
  // Whether the last setContentOffset(_, animated) call was animated.
  bool lastContentOffsetChangeWasAnimated() const { return lastOffsetAnimated_; }
  // How many animated offset changes were asked for; each plays one animation.
  std::size_t animatedOffsetChangeCount() const { return animatedOffsetChanges_; }
  virtual Size contentSize() const { return contentSize_; }
  // Virtual so that views whose size follows their content can hear of changes.
  virtual void setContentSize(Size size) { contentSize_ = size; }
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets insets) { contentInset_ = insets; }
  EdgeInsets adjustedContentInset() const;

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounces) { alwaysBounceVertical_ = bounces; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool bounces) { alwaysBounceHorizontal_ = bounces; }
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
  KeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(KeyboardDismissMode mode) { keyboardDismissMode_ = mode; }

  bool isDragging() const { return dragging_; }
  void setDragging(bool dragging) { dragging_ = dragging; }
  bool isDecelerating() const { return decelerating_; }
  void setDecelerating(bool decelerating) { decelerating_ = decelerating; }
  bool isTracking() const { return tracking_; }
  void setTracking(bool tracking) { tracking_ = tracking; }

  const std::shared_ptr<LayoutGuide>& contentLayoutGuide() const { return contentGuide_; }
  const std::shared_ptr<LayoutGuide>& frameLayoutGuide() const { return frameGuide_; }

private:
  Size contentSize_;
  EdgeInsets contentInset_;
  bool lastOffsetAnimated_ = false;
  std::size_t animatedOffsetChanges_ = 0;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  KeyboardDismissMode keyboardDismissMode_ = KeyboardDismissMode::none;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool tracking_ = false;
  std::shared_ptr<LayoutGuide> contentGuide_;
  std::shared_ptr<LayoutGuide> frameGuide_;
};

}  // namespace ui
