/*
 * Builds the parts that message rows share and ties them together. The make functions return views
 * that belong to no row yet, while the place and pad functions only add constraints, so a cell
 * puts its views into the row before calling them.
 */
#include "Talvik/ui/cells/MessageBubble.hpp"

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

std::shared_ptr<ui::View> makeRoundBubble(std::optional<ui::Color> background) {
  auto bubble = ui::View::make();
  bubble->setBackgroundColor(background);
  bubble->layer()->setCornerRadius(18);
  return bubble;
}

std::shared_ptr<ui::View> makeMessageBubble(std::optional<ui::Color> background) {
  auto bubble = makeRoundBubble(background);
  bubble->setTag(2);
  return bubble;
}

std::shared_ptr<ui::Label> makeMessageLabel() {
  auto label = ui::Label::make();
  label->setFont(ui::Font::system(16));
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::left);
  label->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
  return label;
}

void placeMessageBubble(ui::View& bubble, const ui::View& content, bool alignedRight) {
  pinHorizontally(bubble, content, alignedRight);
  // The cap is a share of the row's width, so a 300 point row allows 198 points; shorter text
  // leaves the bubble narrower.
  bubble.widthAnchor().lessThanOrEqualTo(content.widthAnchor(), 0.66, 0)->setActive(true);
}

void padInBubble(ui::View& text, const ui::View& bubble) {
  ui::LayoutConstraint::activate({
      text.topAnchor().equalTo(bubble.topAnchor(), 10),
      text.leadingAnchor().equalTo(bubble.leadingAnchor(), 14),
      text.trailingAnchor().equalTo(bubble.trailingAnchor(), -14),
  });
}

void settleForReuse(ui::View& cell, std::initializer_list<ui::View*> views) {
  // Marking the views as well as the cell puts them all in the layout that layoutIfNeeded forces
  // before the row is shown again.
  for (auto* view : views) view->setNeedsLayout();
  cell.setNeedsLayout();
  cell.layoutIfNeeded();
  for (auto* view : views) view->setTransform(ui::AffineTransform::identity());
  cell.setAlpha(1.0);
}

}  // namespace talvik
