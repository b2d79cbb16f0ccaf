/*
 * Wraps subviews into rows, left-aligned or centred, by setting their frames directly.
 * FlowLayoutView uses one placing routine for layout and for its intrinsic size, so measuring also
 * moves the subviews. CenteredFlowLayoutView works the other way round: it runs layout first and
 * reads its height from the resulting frames.
 */
#include "Talvik/ui/kit/FlowLayoutView.hpp"

#include <algorithm>
#include <vector>

#include "platform/graphics/Screen.hpp"

namespace talvik {

namespace {

// The smallest size a subview fits in.
constexpr ui::Size compressedSize{0, 0};

}  // namespace

double FlowLayoutView::placeSubviews(double width) const {
  double x = 0, y = 0, rowHeight = 0, bottom = 0;
  for (const auto& subview : subviews()) {
    const auto size = subview->intrinsicContentSize();
    // The gap after the previous item is already in x. With width 100 and three items of 40 by 20,
    // the second ends at 88 and stays; the third would end at 136, so it moves to y 28 and the
    // answer is 48.
    if (x + size.width > width) {
      y += rowHeight + lineSpacing;
      x = 0;
      rowHeight = 0;
    }
    subview->setFrame(ui::Rect::make(x, y, size.width, size.height));
    x += size.width + itemSpacing;
    rowHeight = std::max(rowHeight, size.height);
    bottom = std::max(bottom, y + size.height);
  }
  return bottom;
}

void FlowLayoutView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double needed = subviews().empty() ? 0 : placeSubviews(bounds().size.width);
  // One constraint is kept and its constant changed, since a new one on each pass would pile up
  // conflicting heights.
  if (!heightConstraint_) {
    heightConstraint_ = heightAnchor().equalToConstant(needed);
    heightConstraint_->setActive(true);
  } else {
    heightConstraint_->setConstant(needed);
  }
}

ui::Size FlowLayoutView::intrinsicContentSize() const {
  const double width = bounds().size.width > 0 ? bounds().size.width : ui::Screen::main().bounds().size.width - 32;
  if (subviews().empty()) return {width, 0};
  return {width, placeSubviews(width)};
}

void CenteredFlowLayoutView::layoutSubviews() {
  ui::View::layoutSubviews();
  const double width = bounds().size.width;
  using Row = std::vector<std::shared_ptr<ui::View>>;
  std::vector<Row> rows;
  Row current;
  double x = 0;
  for (const auto& subview : subviews()) {
    const double itemWidth = subview->systemLayoutSizeFitting(compressedSize).width;
    if (x + itemWidth > width) {
      // An item wider than what is left closes the row, even an empty one.
      rows.push_back(std::move(current));
      current = {subview};
      x = itemWidth + itemSpacing;
    } else {
      current.push_back(subview);
      x += itemWidth + itemSpacing;
    }
  }
  if (!current.empty()) rows.push_back(std::move(current));

  double y = 0;
  for (const auto& row : rows) {
    double total = 0, rowHeight = 0;
    std::vector<ui::Size> sizes;
    for (const auto& subview : row) {
      sizes.push_back(subview->systemLayoutSizeFitting(compressedSize));
      total += sizes.back().width;
    }
    // A row of n items has n - 1 gaps. Two 30-point items in a width of 100 take 68, so the row
    // starts at 16 and leaves 16 on the right.
    double rowX = (width - (total + itemSpacing * (static_cast<double>(row.size()) - 1))) * 0.5;
    for (std::size_t index = 0; index < row.size(); ++index) {
      row[index]->setFrame(ui::Rect::make(rowX, y, sizes[index].width, sizes[index].height));
      rowX += sizes[index].width + itemSpacing;
      rowHeight = std::max(rowHeight, sizes[index].height);
    }
    y += lineSpacing + rowHeight;
  }
}

ui::Size CenteredFlowLayoutView::intrinsicContentSize() const {
  const_cast<CenteredFlowLayoutView*>(this)->layoutIfNeeded();
  // The last row's items share its top, not its height.
  double height = 0;
  for (const auto& subview : subviews()) height = std::max(height, subview->frame().maxY());
  return {ui::noIntrinsicMetric, height};
}

}  // namespace talvik
