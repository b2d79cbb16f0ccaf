/*
 * Builds a bordered card with a number, a wrapping title and an arrow in one row. The constructor
 * styles the three parts, then setupView puts them into the content view, adds the tap and sets
 * the constraints. A tap looks up viewTapped when it happens, so the owner can set or replace it
 * after construction.
 */
#include "Talvik/ui/cells/SourceView.hpp"

#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

// A line count of 0 lets the title wrap freely, while 1 holds the number to one line. Labels take
// no touches, leaving them to the content view.
void configureLabel(ui::Label& label, double size, int lines) {
  label.setFont(ui::Font::system(size));
  label.setTextColor(ui::Color::black());
  label.setNumberOfLines(lines);
  label.setUserInteractionEnabled(false);
}

}  // namespace

SourceView::SourceView(ui::Rect frame) : ui::View(frame) {
  configureLabel(*label_ref_, 10, 1);
  configureLabel(*label_title_, 12, 0);
  label_title_->setBackgroundColor(ui::Color::clear());
  imageview_icon_->setContentMode(ui::ContentMode::scaleAspectFill);
  imageview_icon_->setUserInteractionEnabled(false);
  imageview_icon_->setImage(frameworkImage("arrow.up.forward"));
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setupView();
}

const std::shared_ptr<ui::View>& SourceView::contentView() {
  return madeOnce(contentView_, [&](ui::View& contentView) {
    contentView.setBackgroundColor(ui::Color::clear());
    contentView.setTag(1);
    contentView.setClipsToBounds(true);
    contentView.setUserInteractionEnabled(true);
    contentView.layer()->setCornerRadius(4);
    contentView.layer()->setBorderWidth(1);
    contentView.layer()->setBorderColor(ui::Color::systemGray());
  });
}

void SourceView::setupView() {
  // Tag 1 is set in contentView(), so finding it means the card is already built.
  if (talvik::containsSubview(*this, 1)) return;
  setBackgroundColor(ui::Color::clear());
  setUserInteractionEnabled(true);
  const auto& content = contentView();
  addConstrainedSubviews(*this, {content});
  addConstrainedSubviews(*content, {label_ref_, label_title_, imageview_icon_});
  // The card owns the content view that carries this tap, so a strong reference back would keep
  // both alive.
  onTap(*content, [weakSelf = ui::Weak<SourceView>(this)] {
    auto* self = weakSelf.get();
    if (self && self->viewTapped) self->viewTapped();
  });
  pinToEdges(*content, *this);
  fixSize(*imageview_icon_, 10, 10);
  // The title takes the width left over: a 200 point card with a 12 point number leaves it 146.
  // Its height plus 8 is the least the card can have.
  ui::LayoutConstraint::activate({
      label_ref_->topAnchor().equalTo(content->topAnchor(), 2),
      label_ref_->leadingAnchor().equalTo(content->leadingAnchor(), 8),
      label_title_->topAnchor().equalTo(content->topAnchor(), 4),
      label_title_->bottomAnchor().lessThanOrEqualTo(content->bottomAnchor(), -4),
      label_title_->leadingAnchor().equalTo(label_ref_->trailingAnchor(), 8),
      label_title_->trailingAnchor().equalTo(imageview_icon_->leadingAnchor(), -8),
      imageview_icon_->centerYAnchor().equalTo(content->centerYAnchor()),
      imageview_icon_->trailingAnchor().equalTo(content->trailingAnchor(), -8),
  });
}

}  // namespace talvik
