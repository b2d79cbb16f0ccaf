#include "Talvik/ui/kit/ViewExtensions.hpp"

#include <vector>

#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

void onTap(ui::View& view, std::function<void()> action) {
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(ui::TapGestureRecognizer::make([action = std::move(action)](ui::GestureRecognizer&) {
    if (action) action();
  }));
}

void onLongTap(ui::View& view, std::function<void(ui::LongPressGestureRecognizer&)> action) {
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(
      ui::LongPressGestureRecognizer::make([action = std::move(action)](ui::GestureRecognizer& recognizer) {
        auto* longPress = dynamic_cast<ui::LongPressGestureRecognizer*>(&recognizer);
        if (longPress && action) action(*longPress);
      }));
}

void removeAllGestureRecognizers(ui::View& view) {
  auto recognizers = view.gestureRecognizers();
  for (const auto& recognizer : recognizers) view.removeGestureRecognizer(*recognizer);
}

std::shared_ptr<ui::View> addDimmedBackground(ui::View& host, const std::string& identifier,
                                              std::function<void()> onTapped) {
  auto background = ui::View::make();
  background->setAccessibilityIdentifier(identifier);
  background->setBackgroundColor(ui::Color::black().withAlpha(0.5));
  background->setTranslatesAutoresizingMaskIntoConstraints(false);
  background->setUserInteractionEnabled(true);
  onTap(*background, std::move(onTapped));
  host.addSubview(background);
  pinToEdges(*background, host);
  return background;
}

void addShadow(ui::View& view, std::optional<ui::Color> color, std::optional<double> opacity,
               std::optional<ui::Size> offset, std::optional<double> radius) {
  auto& layer = *view.layer();
  layer.setMasksToBounds(false);
  layer.setShadowColor(color.value_or(ui::Color::black()));
  layer.setShadowOpacity(opacity.value_or(0.5));
  layer.setShadowOffset(offset.value_or(ui::Size{2, 2}));
  layer.setShadowRadius(radius.value_or(4));
}

bool containsSubview(const ui::View& view, int tag) { return view.containsSubview(tag); }

void addConstrainedSubviews(ui::View& parent, const std::vector<std::shared_ptr<ui::View>>& views) {
  for (const auto& view : views) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
  }
}

void pinToEdges(ui::View& view, const ui::View& to) {
  ui::LayoutConstraint::activate({
      view.topAnchor().equalTo(to.topAnchor()),
      view.leadingAnchor().equalTo(to.leadingAnchor()),
      view.trailingAnchor().equalTo(to.trailingAnchor()),
      view.bottomAnchor().equalTo(to.bottomAnchor()),
  });
}

bool fillWithContent(ui::View& host, const std::shared_ptr<ui::View>& content) {
  if (containsSubview(host, content->tag())) return false;
  host.setTranslatesAutoresizingMaskIntoConstraints(false);
  host.setUserInteractionEnabled(true);
  content->setUserInteractionEnabled(true);
  addConstrainedSubviews(host, {content});
  pinToEdges(*content, host);
  return true;
}

void pinHorizontally(ui::View& view, const ui::View& other, bool alignedRight) {
  if (alignedRight) {
    ui::LayoutConstraint::activate({
        view.leadingAnchor().greaterThanOrEqualTo(other.leadingAnchor(), 20),
        view.trailingAnchor().equalTo(other.trailingAnchor(), -20),
    });
  } else {
    ui::LayoutConstraint::activate({
        view.leadingAnchor().equalTo(other.leadingAnchor(), 20),
        view.trailingAnchor().lessThanOrEqualTo(other.trailingAnchor(), -20),
    });
  }
}

void removeAllArrangedSubviews(ui::StackView& stack) {
  auto arranged = stack.arrangedSubviews();
  for (const auto& view : arranged) stack.removeArrangedSubview(*view);
  for (const auto& view : arranged) view->removeFromSuperview();
}

}  // namespace talvik
