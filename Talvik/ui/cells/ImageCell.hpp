/*
 * Declares a carousel card together with the function that turns a carousel size into the
 * picture's side. A card serves one image at a time: configure fills it and prepareForReuse resets
 * it for the next. What configure decides is kept in two public members, the style and the size,
 * which later layout passes and resizing read.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatInteractionDelegate.hpp"
#include "Talvik/model/conversation/ChatImage.hpp"
#include "Talvik/model/conversation/ImageCarouselSize.hpp"
#include "Talvik/ui/cells/CellImageLoader.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/lists/CollectionViewCell.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"

namespace talvik {

// Decides the margins around the texts and whether layoutSubviews gives the shadow an explicit
// path.
enum class ImageCellStyle { image, product };

// The side of a carousel's square images for its size.
double imageSide(std::optional<ImageCarouselSize> size);

// One card of an image carousel: the picture (animated when it is a GIF), an
// optional title and description, a full-screen button and, for an image
// with a link, a link button.
class ImageCell : public ui::CollectionViewCell {
public:
  inline static const std::string identifier = "ImageCell";
  inline static const std::string descriptionColorHex = "#6A778A";

  explicit ImageCell(ui::Rect frame = {});
  static std::shared_ptr<ImageCell> make() { return std::make_shared<ImageCell>(); }
  std::string typeName() const override { return "ImageCell"; }

  // Weak, because in a carousel the receiver is the row that holds this card, and a strong pointer
  // back would close a circle.
  std::weak_ptr<ChatInteractionDelegate> delegate;
  // Overwritten by each configure, so a value set from outside lasts only until then.
  ImageCellStyle style = ImageCellStyle::image;
  // While this is empty, imageSide falls back to medium.
  std::optional<ImageCarouselSize> size;

  void configure(const ChatImage& with, ImageCarouselSize carouselSize);
  void setHighlighted(bool highlighted) override;
  void prepareForReuse() override;

  const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
  const std::shared_ptr<ui::StackView>& textStackView() const { return textStackView_; }
  // Makes the view on the first call, hence not const; the constructor already makes that call
  // while it builds the tree.
  const std::shared_ptr<ui::ImageView>& imageView();
  const std::shared_ptr<ui::Label>& titleLabel();
  const std::shared_ptr<ui::Label>& descriptionLabel();
  const std::shared_ptr<ui::Button>& linkButton() const { return linkButton_; }
  const std::shared_ptr<ui::Button>& fullScreenButton() const { return fullScreenButton_; }

protected:
  void layoutSubviews() override;

private:
  void buildViewTree();
  void applyImageSide();
  void showPicture(const ChatImage& image);
  void applyStyle(const ChatImage& image);

  std::shared_ptr<ui::View> containerView_ = ui::View::make();
  std::shared_ptr<ui::StackView> textStackView_ = ui::StackView::make();
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::Label> descriptionLabel_;
  std::shared_ptr<ui::Button> linkButton_ = ui::Button::make(ui::ButtonType::custom);
  std::shared_ptr<ui::Button> fullScreenButton_ = ui::Button::make(ui::ButtonType::custom);
  // Null until the first applyImageSide, which makes this and the height together and gives both
  // the same constant.
  std::shared_ptr<ui::LayoutConstraint> imageWidth_;
  std::shared_ptr<ui::LayoutConstraint> imageHeight_;
  CellImageLoader loader_;
};

}  // namespace talvik
