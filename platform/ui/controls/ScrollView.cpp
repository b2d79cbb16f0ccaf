/*
 * Moves the content by changing the bounds origin and tells the delegate about it. An animated
 * change moves at once through the plain setter, then reports its end later from the main queue.
 */
#include "platform/ui/controls/ScrollView.hpp"

#include "platform/dispatch/Queue.hpp"

namespace ui {

ScrollView::ScrollView(Rect frame)
    : View(frame),
      contentGuide_(std::make_shared<LayoutGuide>("UIScrollView-contentLayoutGuide")),
      frameGuide_(std::make_shared<LayoutGuide>("UIScrollView-frameLayoutGuide")) {
  addLayoutGuide(contentGuide_);
  addLayoutGuide(frameGuide_);
}

void ScrollView::setContentOffset(Point offset) {
  Rect current = bounds();
  // An unchanged offset sends no scroll callback.
  if (current.origin == offset) return;
  setBounds({offset, current.size});
  if (auto listener = delegate()) listener->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  // Set before the move, so a delegate hearing scrollViewDidScroll() reads the right flag.
  lastOffsetAnimated_ = animated;
  setContentOffset(offset);
  if (!animated) return;
  ++animatedOffsetChanges_;
  // The view may be gone when the delay ends, hence the weak reference. The end is reported even
  // if the offset didn't change, once per animated call.
  Weak<ScrollView> weak(this);
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(scrollAnimationDuration), [weak] {
    if (auto* view = weak.get())
      if (auto listener = view->delegate()) listener->scrollViewDidEndScrollingAnimation(*view);
  });
}

EdgeInsets ScrollView::adjustedContentInset() const {
  EdgeInsets safe = safeAreaInsets();
  return {contentInset_.top + safe.top, contentInset_.left + safe.left, contentInset_.bottom + safe.bottom,
          contentInset_.right + safe.right};
}

void ScrollView::setScrollEnabled(bool enabled) {
  if (enabled == scrollEnabled_) return;
  scrollEnabled_ = enabled;
  invalidateIntrinsicContentSize();
}

}  // namespace ui
