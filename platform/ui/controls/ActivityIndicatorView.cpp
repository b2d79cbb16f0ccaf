/*
 * Ties the view's hidden state to whether it is animating.
 */
#include "platform/ui/controls/ActivityIndicatorView.hpp"

#include <algorithm>

namespace ui {

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // A running indicator stays shown; stopAnimating() reads the new flag later.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

}  // namespace ui
