/*
 * Builds a row's view tree: one content view filling the cell, with a label and an image view
 * added to it on demand. Highlight and selection are kept as plain flags; the animated argument
 * has no effect here.
 */
#include "platform/ui/lists/TableViewCell.hpp"

#include "platform/ui/lists/TableView.hpp"

namespace ui {

TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : View(Rect::make(0, 0, 320, defaultHeight)),
      style_(style),
      reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(View::make(bounds())) {
  setBackgroundColor(Color::white());
  addSubview(contentView_);
}

// Even a call that only means to read the label creates it and adds it to the content view.
const std::shared_ptr<Label>& TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = Label::make();
    contentView_->addSubview(textLabel_);
  }
  return textLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = ImageView::make();
    contentView_->addSubview(imageView_);
  }
  return imageView_;
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  (void)animated;
  highlighted_ = highlighted;
}

void TableViewCell::setSelected(bool selected, bool animated) {
  (void)animated;
  selected_ = selected;
}

double TableViewCell::fittingHeight(double width) const {
  (void)width;
  return fittingHeight_.value_or(defaultHeight);
}

// Each layout pass sets this frame again, so a frame given to the content view elsewhere lasts
// only until the next pass.
void TableViewCell::layoutSubviews() { contentView_->setFrame(bounds()); }

}  // namespace ui
