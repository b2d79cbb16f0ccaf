/*
 * Lays out the offline banner and decides when a request to hide it takes effect. Requests arrive
 * through setShouldBeVisible(), which either changes the stored flag at once or leaves it true and
 * starts a one-shot timer. When that timer fires, the flag is cleared and the visibility callback
 * tells the owner, since no request is running then that would refresh the display.
 */
#include "Talvik/ui/kit/NoInternetView.hpp"

#include <algorithm>

#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

using platform::dispatch::Clock;

NoInternetView::NoInternetView(ui::Rect frame) : StatusBarProtocol(frame) {
  setBackgroundColor(colorFromHexString("#F9EF94"));
  setTranslatesAutoresizingMaskIntoConstraints(false);
  auto minimumHeight = heightAnchor().greaterThanOrEqualToConstant(44);
  // Below required priority, so a required constraint can make the banner lower than 44 points
  // without a conflict.
  minimumHeight->setPriority(ui::LayoutPriority::defaultHigh);
  minimumHeight->setActive(true);

  addSubview(iconView());
  addSubview(infoLabel());
  // The label sets the height through its 10-point margins: a text 60 points high gives a banner
  // of 80, while a single short line falls back to the 44-point minimum.
  ui::LayoutConstraint::activate({
      iconView_->widthAnchor().equalToConstant(20),
      iconView_->heightAnchor().equalTo(iconView_->widthAnchor()),
      iconView_->topAnchor().equalTo(topAnchor(), 10),
      iconView_->leadingAnchor().equalTo(leadingAnchor(), 16),
      infoLabel_->topAnchor().equalTo(iconView_->topAnchor()),
      infoLabel_->leadingAnchor().equalTo(iconView_->trailingAnchor(), 10),
      infoLabel_->trailingAnchor().equalTo(trailingAnchor(), -16),
      infoLabel_->bottomAnchor().equalTo(bottomAnchor(), -10),
  });
}

NoInternetView::~NoInternetView() { cancelDeferredHide(); }

const std::shared_ptr<ui::ImageView>& NoInternetView::iconView() {
  if (!iconView_) {
    iconView_ = std::make_shared<ui::ImageView>(frameworkImage("icon_no_connection"));
    iconView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return iconView_;
}

const std::shared_ptr<ui::Label>& NoInternetView::infoLabel() {
  if (!infoLabel_) {
    infoLabel_ = makeInfoLabel("You seem to be offline, please check your internet connection",
                               ui::Color::black().withAlpha(0.7));
  }
  return infoLabel_;
}

void NoInternetView::setShouldBeVisible(bool visible) {
  // Counted before any early return, so even a request that changes nothing outdates a timer
  // callback made earlier.
  ++generation_;
  const auto current = storedShouldBeVisible();
  if (visible) {
    // A show while a hide waits cancels the hide and starts the minimum time again.
    if (current == true && !hasPendingHide()) return;
    cancelDeferredHide();
    lastShowTime_ = Clock::now();
    storeShouldBeVisible(true);
    return;
  }
  if (current != true) return;
  // Without a recorded show time the minimum counts as served, and the hide happens at once.
  const double elapsed =
      lastShowTime_ ? platform::dispatch::toSeconds(Clock::now() - *lastShowTime_) : minimumVisibleTime;
  if (elapsed >= minimumVisibleTime) {
    cancelDeferredHide();
    storeShouldBeVisible(false);
    return;
  }
  // A hide 0.4 s after the show waits 1.1 s more; one after 1.45 s has only 0.05 s left and waits
  // 0.1 s instead.
  scheduleDeferredHide(std::max(minimumVisibleTime - elapsed, minimumHideDelay));
}

void NoInternetView::willShow() { platform::Console::print("NoInternetView: Will show"); }

void NoInternetView::willHide() {
  platform::Console::print("NoInternetView: Will hide");
  cancelDeferredHide();
}

void NoInternetView::scheduleDeferredHide(double delay) {
  // Keeps at most one timer: a repeated hide replaces the waiting one with a delay computed anew.
  cancelDeferredHide();
  hideTimer_ =
      platform::dispatch::Timer::once(delay, [weakSelf = ui::Weak<NoInternetView>(this), generation = generation_] {
        if (auto self = weakSelf.lock()) self->deferredHideFired(generation);
      });
}

void NoInternetView::cancelDeferredHide() {
  if (!hideTimer_) return;
  hideTimer_->invalidate();
  hideTimer_.reset();
}

void NoInternetView::deferredHideFired(std::uint64_t generation) {
  if (generation != generation_) return;
  hideTimer_.reset();
  // The flag has to be cleared before the notification, because the listener rebuilds the display
  // from the flags.
  storeShouldBeVisible(false);
  notifyVisibilityDidChange();
}

}  // namespace talvik
