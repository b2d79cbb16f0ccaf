/*
 * Ties the intrinsic size to content size and visible cells by invalidating it whenever either is
 * replaced.
 */
#include "Talvik/ui/kit/SelfSizingCollectionView.hpp"

#include <algorithm>

#include "platform/ui/lists/CollectionViewCell.hpp"

namespace talvik {

void SelfSizingCollectionView::setContentSize(ui::Size size) {
  ui::CollectionView::setContentSize(size);
  invalidateIntrinsicContentSize();
}

void SelfSizingCollectionView::reloadData() {
  ui::CollectionView::reloadData();
  invalidateIntrinsicContentSize();
  layoutIfNeeded();
}

ui::Size SelfSizingCollectionView::intrinsicContentSize() const {
  // Visible cells of 90 and 160 points give 160; with no visible cells the result is
  // minimumHeight, 130.
  double tallest = 0;
  for (const auto& cell : visibleCells()) {
    tallest = std::max(tallest, cell->contentView()->bounds().size.height);
  }
  return {contentSize().width, std::max(tallest, minimumHeight)};
}

}  // namespace talvik
