#pragma once

#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/lists/TableViewCell.hpp"

namespace talvik {

// What every chat row cell shares: it is made with, and named by, its reuse
// identifier, shows the table through it and never takes the selection.
template <class Cell>
class RowCell : public ui::TableViewCell {
public:
  // The space under a row's content, between one row and the next.
  static constexpr double rowSpacing = 14;

  explicit RowCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
      : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    setBackgroundColor(ui::Color::clear());
  }

  static std::shared_ptr<Cell> make() {
    return std::make_shared<Cell>(ui::TableViewCellStyle::default_, Cell::identifier);
  }
  std::string typeName() const override { return Cell::identifier; }

protected:
  // Hangs `view` `top` points below the content's top and `rowSpacing` above its bottom.
  void hangInRow(const ui::View& view, double top = 0) {
    const auto& content = *contentView();
    ui::LayoutConstraint::activate({
        view.topAnchor().equalTo(content.topAnchor(), top),
        view.bottomAnchor().equalTo(content.bottomAnchor(), -rowSpacing),
    });
  }

  // Puts `bubble` into the row and `inside` into the bubble, all laid out by
  // constraints, and hangs the bubble at the content's top.
  void hangBubble(const std::shared_ptr<ui::View>& bubble, const std::vector<std::shared_ptr<ui::View>>& inside) {
    addConstrainedSubviews(*contentView(), {bubble});
    addConstrainedSubviews(*bubble, inside);
    hangInRow(*bubble);
  }
};

}  // namespace talvik
