/*
 * Covers a view, or the key window when none is given, with a dimmed overlay holding a spinner and
 * an optional message. show() builds a fresh overlay and keeps it in overlayView_; hide() fades
 * that one out and then removes it. A fade finishes after hide() has returned, so an old and a new
 * overlay can coexist for a moment, and the completion has to tell them apart.
 */
#include "Talvik/ui/kit/Loader.hpp"

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/app/Window.hpp"

namespace talvik {

namespace {

template <class T>
std::shared_ptr<T> laidOut(std::shared_ptr<T> view) {
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  return view;
}

void addMessage(ui::View& container, const ui::View& spinner, const std::string& message, const Theme& theme) {
  auto label = laidOut(ui::Label::make());
  label->setText(message);
  label->setTextColor(theme.botMessageText());
  label->setFont(ui::Font::preferred(ui::TextStyle::subheadline));
  label->setTextAlignment(ui::TextAlignment::center);
  // Zero means no line limit, so a long message wraps and makes the container taller through the
  // constraints below.
  label->setNumberOfLines(0);
  container.addSubview(label);
  ui::LayoutConstraint::activate({
      label->topAnchor().equalTo(spinner.bottomAnchor(), 12),
      label->leadingAnchor().equalTo(container.leadingAnchor(), 20),
      label->trailingAnchor().equalTo(container.trailingAnchor(), -20),
      label->bottomAnchor().equalTo(container.bottomAnchor(), -20),
  });
}

}  // namespace

Loader& Loader::shared() {
  // Lives until the program ends, which lets hide() capture this in its completion.
  static Loader loader;
  return loader;
}

void Loader::show(const std::shared_ptr<ui::View>& view, const std::optional<std::string>& message) {
  // This only starts the old overlay's fade; its completion removes that overlay even when no host
  // is found below.
  if (overlayView_) hide();
  auto host = view ? view : std::shared_ptr<ui::View>(ui::Application::shared().keyWindow());
  if (!host) return;
  auto theme = ThemeManager::shared()->currentTheme();

  auto overlay = laidOut(ui::View::make());
  overlay->setBackgroundColor(ui::Color::black().withAlpha(0.5));
  auto container = laidOut(ui::View::make());
  container->setBackgroundColor(theme->background());
  container->layer()->setCornerRadius(12);
  auto spinner = laidOut(ui::ActivityIndicatorView::make(ui::ActivityIndicatorStyle::large));
  spinner->setColor(theme->botMessageText());
  spinner->startAnimating();
  host->addSubview(overlay);
  overlay->addSubview(container);
  container->addSubview(spinner);
  // Constraints between two views need a common ancestor, so the views are added to the tree
  // first.
  pinToEdges(*overlay, *host);
  ui::LayoutConstraint::activate({
      container->centerXAnchor().equalTo(overlay->centerXAnchor()),
      container->centerYAnchor().equalTo(overlay->centerYAnchor()),
      container->widthAnchor().greaterThanOrEqualToConstant(100),
      container->heightAnchor().greaterThanOrEqualToConstant(100),
      spinner->centerXAnchor().equalTo(container->centerXAnchor()),
      spinner->topAnchor().equalTo(container->topAnchor(), 20),
      spinner->leadingAnchor().greaterThanOrEqualTo(container->leadingAnchor(), 20),
      spinner->trailingAnchor().lessThanOrEqualTo(container->trailingAnchor(), -20),
  });
  // Something must tie the content to the container's bottom for its height to follow: the message
  // label when there is one, otherwise the spinner, 20 points above the edge.
  if (message)
    addMessage(*container, *spinner, *message, *theme);
  else
    spinner->bottomAnchor().equalTo(container->bottomAnchor(), -20)->setActive(true);

  overlayView_ = overlay;
  overlay->setAlpha(0);
  ui::View::animate(fadeDuration, [overlay = ui::Weak<ui::View>(overlay)] {
    if (auto shown = overlay.lock()) shown->setAlpha(1);
  });
}

void Loader::hide() {
  if (!overlayView_) return;
  ui::Weak<ui::View> fading(overlayView_);
  ui::View::animate(
      fadeDuration,
      [fading] {
        if (auto overlay = fading.lock()) overlay->setAlpha(0);
      },
      [this, fading](bool) {
        auto overlay = fading.lock();
        if (overlay) overlay->removeFromSuperview();
        // A newer overlay shown meanwhile stays.
        if (overlayView_ && overlayView_ == overlay) overlayView_.reset();
      });
}

}  // namespace talvik
