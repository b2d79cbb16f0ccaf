/*
 * Pins one view to another by activating four equal-anchor constraints together, with no insets,
 * so both end up with the same frame.
 */
#include "Talvik/ui/forms/FormLayout.hpp"

#include "platform/ui/LayoutConstraint.hpp"

namespace talvik {

void pinToEdges(ui::View& view, const ui::View& to) {
  ui::LayoutConstraint::activate({
      view.topAnchor().equalTo(to.topAnchor()),
      view.leadingAnchor().equalTo(to.leadingAnchor()),
      view.trailingAnchor().equalTo(to.trailingAnchor()),
      view.bottomAnchor().equalTo(to.bottomAnchor()),
  });
}

}  // namespace talvik
