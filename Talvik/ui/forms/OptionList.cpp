/*
 * Builds a vertical column of tappable rows, each an image beside a label, and keeps it up to
 * date. install places the column in a host, rebuild fills it with new rows, and setImages later
 * changes the images of the rows in place. A row's accessibility identifier carries its option
 * text; the tap handler and setImages both read the option back from it, so it must stay equal to
 * that text.
 */
#include "Talvik/ui/forms/OptionList.hpp"

#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

OptionList::OptionList() : contentView_(ui::View::make()), stackView_(ui::StackView::make()) {
  contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentView_->setTag(1);
  contentView_->setUserInteractionEnabled(true);
  stackView_->setAxis(ui::LayoutAxis::vertical);
  stackView_->setSpacing(8);
  stackView_->setAlignment(ui::StackViewAlignment::fill);
  stackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void OptionList::install(ui::View& host) {
  if (!fillWithContent(host, contentView_)) return;
  contentView_->addSubview(stackView_);
  pinToEdges(*stackView_, *contentView_);
}

void OptionList::rebuild(const std::vector<std::string>& options, const std::string& imageName, TapHandler handler) {
  // Clearing optionViews_ alone would leave the old rows in the column, so each is taken out of
  // its superview first.
  for (const auto& row : optionViews_) row->removeFromSuperview();
  optionViews_.clear();
  for (const auto& option : options) {
    auto row = makeOptionView(option, imageName, handler);
    stackView_->addArrangedSubview(row);
    optionViews_.push_back(std::move(row));
  }
}

std::shared_ptr<ui::View> OptionList::makeOptionView(const std::string& option, const std::string& imageName,
                                                     const TapHandler& handler) const {
  auto row = ui::View::make();
  row->setTranslatesAutoresizingMaskIntoConstraints(false);
  row->setUserInteractionEnabled(true);
  auto image = ui::ImageView::make();
  image->setImage(frameworkImage(imageName));
  image->setContentMode(ui::ContentMode::scaleAspectFit);
  auto label = ui::Label::make();
  label->setText(option);
  label->setTextColor(ui::Color::black());
  auto line = ui::StackView::make({image, label});
  line->setAxis(ui::LayoutAxis::horizontal);
  line->setSpacing(8);
  line->setAlignment(ui::StackViewAlignment::center);
  // imageViewOf relies on this nesting: the line is the row's first subview and the image the
  // line's first arranged view. Change both together.
  addConstrainedSubviews(*row, {line});
  pinToEdges(*line, *row);
  fixSize(*image, 20, 20);
  row->setAccessibilityIdentifier(option);
  // The row is captured weakly because its own tap handler holding it strongly could keep it alive
  // after rebuild has dropped it.
  onTap(*row, [handler, weakRow = ui::Weak<ui::View>(row)] {
    auto* tapped = weakRow.get();
    if (!tapped || !tapped->accessibilityIdentifier()) return;
    handler(*tapped->accessibilityIdentifier());
  });
  return row;
}

// Walks from the row to its line and on to the image, and answers null as soon as a step is empty
// or of another type.
std::shared_ptr<ui::ImageView> OptionList::imageViewOf(const ui::View& row) {
  if (row.subviews().empty()) return nullptr;
  auto line = std::dynamic_pointer_cast<ui::StackView>(row.subviews().front());
  if (!line || line->arrangedSubviews().empty()) return nullptr;
  return std::dynamic_pointer_cast<ui::ImageView>(line->arrangedSubviews().front());
}

void OptionList::setImages(const std::function<std::string(const std::string& option)>& imageNameFor) {
  for (const auto& row : optionViews_) {
    auto image = imageViewOf(*row);
    if (!image || !row->accessibilityIdentifier()) continue;
    image->setImage(frameworkImage(imageNameFor(*row->accessibilityIdentifier())));
  }
}

}  // namespace talvik
