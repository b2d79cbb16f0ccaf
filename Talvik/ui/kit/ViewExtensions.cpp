/*
 * Wires gestures, shadows, constraints and stack clean-up onto views for the screens to share. The
 * edge helpers meet in tieEdges, which builds one constraint for each edge through edgeTied and
 * activates them together. A view has to be in the hierarchy before it is tied to its host, so the
 * helpers that do both add the subview first.
 */
#include "Talvik/ui/kit/ViewExtensions.hpp"

#include <vector>

#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

void onTap(ui::View& view, std::function<void()> action) {
  // Some views, labels among them, ignore touches by default, and the recognizer would then never
  // fire.
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(ui::TapGestureRecognizer::make([action = std::move(action)](ui::GestureRecognizer&) {
    if (action) action();
  }));
}

void onLongTap(ui::View& view, std::function<void(ui::LongPressGestureRecognizer&)> action) {
  view.setUserInteractionEnabled(true);
  view.addGestureRecognizer(
      ui::LongPressGestureRecognizer::make([action = std::move(action)](ui::GestureRecognizer& recognizer) {
        // The recognizer arrives as the base type, so it is cast back; the action is skipped if
        // the cast fails or the closure is empty.
        auto* longPress = dynamic_cast<ui::LongPressGestureRecognizer*>(&recognizer);
        if (longPress && action) action(*longPress);
      }));
}

void removeAllGestureRecognizers(ui::View& view) {
  // The loop runs over a copy of the list, so removing recognizers does not disturb the iteration.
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
  // The backdrop joins the host before pinning, because active constraints need both views to
  // share an ancestor. It lands above the subviews already there, so a card has to be added after
  // it.
  host.addSubview(background);
  pinToEdges(*background, host);
  return background;
}

void addShadow(ui::View& view, std::optional<ui::Color> color, std::optional<double> opacity,
               std::optional<ui::Size> offset, std::optional<double> radius) {
  auto& layer = *view.layer();
  // The shadow falls outside the layer's bounds, where clipping would cut it off.
  layer.setMasksToBounds(false);
  layer.setShadowColor(color.value_or(ui::Color::black()));
  // Defaults replace only missing values: an opacity passed as 0 stays 0 and gives no visible
  // shadow.
  layer.setShadowOpacity(opacity.value_or(0.5));
  layer.setShadowOffset(offset.value_or(ui::Size{2, 2}));
  layer.setShadowRadius(radius.value_or(4));
}

bool containsSubview(const ui::View& view, int tag) { return view.containsSubview(tag); }

void addConstrainedSubviews(ui::View& parent, const std::vector<std::shared_ptr<ui::View>>& views) {
  for (const auto& view : views) {
    // Left on, the view's autoresizing mask would turn into constraints of its own and clash with
    // those added later.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
  }
}

namespace {

// The trailing and bottom insets count inwards, against their axes; a zero
// inset stays +0 rather than -0.
double inwards(double inset) { return 0 - inset; }

// Insets turn into constraint constants here. With a leading inset of 12 and a trailing one of 12,
// the constants are 12 and -12, so the item starts 12 points after the start of `to` and ends 12
// points before its end.
std::shared_ptr<ui::LayoutConstraint> edgeTied(const ui::LayoutItem& item, const ui::LayoutItem& to, Edge edge,
                                               const ui::DirectionalEdgeInsets& insets) {
  switch (edge) {
    case Edge::top: return item.topAnchor().equalTo(to.topAnchor(), insets.top);
    case Edge::leading: return item.leadingAnchor().equalTo(to.leadingAnchor(), insets.leading);
    case Edge::trailing: return item.trailingAnchor().equalTo(to.trailingAnchor(), inwards(insets.trailing));
    case Edge::bottom: return item.bottomAnchor().equalTo(to.bottomAnchor(), inwards(insets.bottom));
  }
  // Reached only by a value outside the enumeration, since each listed edge returns above.
  return nullptr;
}

void tieEdges(const ui::LayoutItem& item, const ui::LayoutItem& to, std::initializer_list<Edge> edges,
              const ui::DirectionalEdgeInsets& insets) {
  std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints;
  constraints.reserve(edges.size());
  for (const Edge edge : edges) constraints.push_back(edgeTied(item, to, edge, insets));
  ui::LayoutConstraint::activate(constraints);
}

}  // namespace

void pinToEdges(const ui::LayoutItem& view, const ui::LayoutItem& to, ui::DirectionalEdgeInsets insets) {
  tieEdges(view, to, {Edge::top, Edge::leading, Edge::trailing, Edge::bottom}, insets);
}

void pinEdges(const ui::LayoutItem& item, const ui::LayoutItem& to, std::initializer_list<Edge> edges) {
  tieEdges(item, to, edges, {});
}

bool fillWithContent(ui::View& host, const std::shared_ptr<ui::View>& content) {
  // Tags are compared, not objects, so a different view with an equal tag at any depth also stops
  // the call. The check comes before the first change, which leaves the host untouched on false.
  if (containsSubview(host, content->tag())) return false;
  host.setTranslatesAutoresizingMaskIntoConstraints(false);
  host.setUserInteractionEnabled(true);
  content->setUserInteractionEnabled(true);
  addConstrainedSubviews(host, {content});
  pinToEdges(*content, host);
  return true;
}

void fixSize(const ui::LayoutItem& item, double width, double height) {
  ui::LayoutConstraint::activate({
      item.widthAnchor().equalToConstant(width),
      item.heightAnchor().equalToConstant(height),
  });
}

// For example, if `other` spans 0 to 300 left to right, a right-aligned view ends at 280 and
// starts at 20 or later. It can be at most 260 wide, and shorter content keeps to the right.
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
  // This copy is needed twice: the first loop empties the stack's own list, and the second still
  // has to reach the same views. Leaving the arrangement does not by itself take a view out of the
  // hierarchy.
  auto arranged = stack.arrangedSubviews();
  for (const auto& view : arranged) stack.removeArrangedSubview(*view);
  for (const auto& view : arranged) view->removeFromSuperview();
}

}  // namespace talvik
