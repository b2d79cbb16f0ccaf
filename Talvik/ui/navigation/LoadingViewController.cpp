/*
 * Shows animated dots in the middle of the screen while offering a close button.
 */
#include "Talvik/ui/navigation/LoadingViewController.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

const std::shared_ptr<BubbleAnimationView>& LoadingViewController::bubbleAnimationView() {
  // Made on first use and kept, so later calls return the same view.
  if (!bubbleAnimationView_)
    bubbleAnimationView_ = std::make_shared<BubbleAnimationView>(ui::Color::black(), 12.0, 10.0);
  return bubbleAnimationView_;
}

void LoadingViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ThemeManager::shared()->currentTheme()->background());

  auto dots = bubbleAnimationView();
  // Left on, the autoresizing mask would add constraints of its own that can conflict with the
  // centring ones.
  dots->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(dots);
  ui::LayoutConstraint::activate({
      dots->centerXAnchor().equalTo(view()->centerXAnchor()),
      dots->centerYAnchor().equalTo(view()->centerYAnchor()),
  });

  installCloseBarButton(*this);
  // The weak capture lets the start be skipped if the dots are released first.
  runOnMain([weakDots = ui::Weak<BubbleAnimationView>(dots)] {
    if (auto shown = weakDots.lock()) shown->startAnimating();
  });
}

void LoadingViewController::closeButtonTapped() { dismiss(true); }

}  // namespace talvik
