/*
 * Declares a table row that is at the same time data source and delegate of its own collection
 * view and the receiver of taps from the cards in it. Images come in through configure and are
 * read back by the collection view's callbacks, while taps leave through the weakly held delegate.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"
#include "Talvik/ui/kit/SelfSizingCollectionView.hpp"
#include "Talvik/ui/cells/RowCell.hpp"
#include "platform/ui/lists/CollectionView.hpp"

namespace talvik {

// The images of one bot message as a horizontal row of image cards of one
// size. Taps on the cards come back here and go on to the delegate.
class ImageCarouselCell : public RowCell<ImageCarouselCell>,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegate,
                          public ChatInteractionDelegate {
public:
  inline static const std::string identifier = "ImageCarouselCell";

  explicit ImageCarouselCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::default_,
                             std::optional<std::string> reuseIdentifierText = std::nullopt);

  // The outer receiver. The cell implements the same interface itself, for its cards, and passes
  // on image and link taps.
  std::weak_ptr<ChatInteractionDelegate> delegate;

  void configure(std::vector<ChatImage> images, std::optional<ImageCarouselSize> size);

  const std::vector<ChatImage>& images() const { return images_; }
  const std::optional<ImageCarouselSize>& size() const { return size_; }
  const std::shared_ptr<SelfSizingCollectionView>& carouselView() const { return carouselView_; }

  long numberOfItems(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, const ui::IndexPath& path) override;
  void didSelectItem(ui::CollectionView&, const ui::IndexPath& path) override;

  // The cards report only images and links, so this callback and didTapAttachment have nothing to
  // do.
  void didTapButton(const ChatButton&, const ChatMessage&) override {}
  void didTapImage(const ImagePreview& image) override;
  void didTapLink(const platform::URL& url) override;
  void didTapAttachment(const AttachmentCellState&) override {}

private:
  void setupView();

  // The position in this list is the item number in the collection view, so a change needs a
  // reload to keep the two in step.
  std::vector<ChatImage> images_;
  // Empty until the first configure, which stores medium when it is given no size.
  std::optional<ImageCarouselSize> size_;
  std::shared_ptr<SelfSizingCollectionView> carouselView_;
};

}  // namespace talvik
