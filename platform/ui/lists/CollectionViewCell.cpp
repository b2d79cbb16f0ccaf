/*
 * Keeps the content view as large as the cell and measures it for self-sizing.
 */
#include "platform/ui/lists/CollectionViewCell.hpp"

namespace ui {

CollectionViewCell::CollectionViewCell(Rect frame) : View(frame), contentView_(View::make(bounds())) {
  addSubview(contentView_);
}

Size CollectionViewCell::fittingSize(Size estimate) const {
  if (fittingSize_) return *fittingSize_;
  Size fitted = contentView_->systemLayoutSizeFitting(estimate);
  // A fit of 120 by 0 counts as no answer and yields the estimate.
  return fitted.width > 0 && fitted.height > 0 ? fitted : estimate;
}

void CollectionViewCell::layoutSubviews() { contentView_->setFrame(bounds()); }

}  // namespace ui
