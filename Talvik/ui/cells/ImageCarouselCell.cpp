/*
 * Shows a list of images as cards that scroll sideways inside one table row. configure stores the
 * images and the size and reloads; the collection view then asks back through numberOfItems and
 * cellForItem, which read that stored state. The cell is also the delegate of its cards, so a tap
 * on a card's button and a tap on the card itself both end in didTapImage or didTapLink, which
 * forward to the cell's own delegate.
 */
#include "Talvik/ui/cells/ImageCarouselCell.hpp"

#include "Talvik/ui/cells/ImageCell.hpp"
#include "Talvik/ui/cells/WeakInterface.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/lists/CollectionViewFlowLayout.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

ImageCarouselCell::ImageCarouselCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifierText)
    : RowCell(style, std::move(reuseIdentifierText)) {
  setupView();
}

void ImageCarouselCell::setupView() {
  auto layout = ui::CollectionViewFlowLayout::make();
  layout->scrollDirection = ui::ScrollDirection::horizontal;
  // Cards measure themselves through their own constraints, so the three carousel sizes need no
  // item size here.
  layout->estimatedItemSize = ui::CollectionViewLayout::automaticSize;
  layout->sectionInset.left = 20;
  layout->sectionInset.right = 20;
  carouselView_ = std::make_shared<SelfSizingCollectionView>(ui::Rect{}, layout);
  const auto& content = contentView();
  addConstrainedSubviews(*content, {carouselView_});
  carouselView_->setDataSource(this, lifetime());
  carouselView_->setDelegate(weakInterface<ui::CollectionViewDelegate>(*this, this));
  // Has to happen before the first dequeue in cellForItem, which asks for this identifier.
  carouselView_->registerClass<ImageCell>(ImageCell::identifier);
  carouselView_->setBackgroundColor(ui::Color::clear());
  carouselView_->setShowsHorizontalScrollIndicator(false);
  hangInRow(*carouselView_);
  ui::LayoutConstraint::activate({
      carouselView_->leadingAnchor().equalTo(content->leadingAnchor()),
      carouselView_->trailingAnchor().equalTo(content->trailingAnchor()),
  });
}

void ImageCarouselCell::configure(std::vector<ChatImage> images, std::optional<ImageCarouselSize> size) {
  images_ = std::move(images);
  size_ = size.value_or(ImageCarouselSize::medium);
  carouselView_->reloadData();
  // Comes after the reload and before the layout pass, so that the pass works with the new cards
  // and not with a size kept from the previous ones.
  carouselView_->invalidateIntrinsicContentSize();
  carouselView_->layoutIfNeeded();
}

long ImageCarouselCell::numberOfItems(ui::CollectionView&, long) { return static_cast<long>(images_.size()); }

std::shared_ptr<ui::CollectionViewCell> ImageCarouselCell::cellForItem(ui::CollectionView& view,
                                                                       const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<ImageCell>(view.dequeueReusableCell(ImageCell::identifier, path));
  // A negative item becomes a very large number in this cast, so the single comparison with the
  // size covers both ends of the range.
  const auto index = static_cast<std::size_t>(path.item());
  if (!cell || index >= images_.size()) return cell;
  cell->configure(images_[index], size_.value_or(ImageCarouselSize::medium));
  cell->delegate = weakInterface<ChatInteractionDelegate>(*this, this);
  return cell;
}

void ImageCarouselCell::didSelectItem(ui::CollectionView&, const ui::IndexPath& path) {
  const auto index = static_cast<std::size_t>(path.item());
  if (index >= images_.size()) return;
  const auto& image = images_[index];
  // A linked image opens its link when the card is tapped; its preview is then reached through the
  // card's full-screen button.
  if (image.linkURL) {
    didTapLink(*image.linkURL);
  } else {
    didTapImage(ImagePreview::chatImage(image));
  }
}

void ImageCarouselCell::didTapImage(const ImagePreview& image) {
  if (auto receiver = delegate.lock()) receiver->didTapImage(image);
}

void ImageCarouselCell::didTapLink(const platform::URL& url) {
  if (auto receiver = delegate.lock()) receiver->didTapLink(url);
}

}  // namespace talvik
