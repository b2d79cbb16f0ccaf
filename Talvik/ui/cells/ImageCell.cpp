/*
 * Builds and fills a card with a square picture, text below it and buttons over two of its
 * corners. The constructor builds the view tree once; configure then sets the side, picture,
 * style, texts and handlers for one image, and prepareForReuse stops pending loads, a playing GIF
 * and the old handlers. Still pictures go through the loader and GIFs straight to the GIF library,
 * so each path has to end what the other began.
 */
#include "Talvik/ui/cells/ImageCell.hpp"

#include "Talvik/ui/cells/CornerButton.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "gif/GifImageView.hpp"
#include "gif/GifManager.hpp"
#include "gif/LevelOfIntegrity.hpp"

namespace talvik {

namespace {

std::shared_ptr<const Theme> theme() { return ThemeManager::shared()->currentTheme(); }

bool endsWith(const std::string& text, const std::string& end) {
  // The length is tested first because the subtraction would wrap around for a text shorter than
  // the ending, giving compare a position past the end, at which it throws.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A title or description under the picture: hidden until the card has one,
// never squeezed vertically.
std::shared_ptr<ui::Label> makeCardText(const ui::Font& font, std::optional<ui::Color> color) {
  auto label = ui::Label::make();
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(0);
  label->setUserInteractionEnabled(false);
  label->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
  label->setHidden(true);
  return label;
}

}  // namespace

double imageSide(std::optional<ImageCarouselSize> size) {
  switch (size.value_or(ImageCarouselSize::medium)) {
    case ImageCarouselSize::small: return 130;
    case ImageCarouselSize::medium: return 180;
    case ImageCarouselSize::large: return 260;
  }
  // Reached only by a value that matches none of the cases; it gets the same side as medium.
  return 180;
}

ImageCell::ImageCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  textStackView_->setAxis(ui::LayoutAxis::vertical);
  textStackView_->setSpacing(0);
  textStackView_->setLayoutMarginsRelativeArrangement(true);
  styleCornerButton(*linkButton_, "icon_filled_link", "Open link");
  linkButton_->setHidden(true);
  styleCornerButton(*fullScreenButton_, fullScreenAsset, fullScreenLabel);
  fullScreenButton_->setUserInteractionEnabled(true);
  buildViewTree();
}

const std::shared_ptr<ui::ImageView>& ImageCell::imageView() {
  return madeOnce(imageView_, [&](ui::ImageView& imageView) {
    imageView.setContentMode(ui::ContentMode::scaleAspectFill);
    // Read from the theme once, when the view is made, so a later change of theme does not
    // recolour an existing card.
    imageView.setBackgroundColor(theme()->botMessageBackground());
    // With interaction off, a tap on the picture goes to the card behind it, and the collection
    // view can select the item.
    imageView.setUserInteractionEnabled(false);
  });
}

const std::shared_ptr<ui::Label>& ImageCell::titleLabel() {
  if (!titleLabel_) titleLabel_ = makeCardText(ui::Font::boldSystem(16), theme()->botMessageText());
  return titleLabel_;
}

const std::shared_ptr<ui::Label>& ImageCell::descriptionLabel() {
  if (!descriptionLabel_)
    descriptionLabel_ = makeCardText(ui::Font::system(14), colorFromHexString(descriptionColorHex));
  return descriptionLabel_;
}

void ImageCell::buildViewTree() {
  const auto& content = contentView();
  const auto& container = containerView_;
  const auto& image = imageView();
  const auto& stack = textStackView_;
  addConstrainedSubviews(*content, {container});
  addConstrainedSubviews(*container, {image, stack, linkButton_, fullScreenButton_});
  stack->addArrangedSubview(titleLabel());
  stack->addArrangedSubview(descriptionLabel());
  pinToEdges(*container, *content);
  pinEdges(*image, *container, {Edge::top, Edge::leading, Edge::trailing});
  pinEdges(*stack, *container, {Edge::bottom, Edge::leading, Edge::trailing});
  // From top to bottom the chain is container, picture, text, container, so the card's height is
  // the picture's side plus the text's height: 180 and 60 points of text give 240.
  ui::LayoutConstraint::activate({
      image->centerXAnchor().equalTo(container->centerXAnchor()),
      image->widthAnchor().equalTo(image->heightAnchor()),
      stack->topAnchor().equalTo(image->bottomAnchor()),
  });
  pinToCorner(*linkButton_, *image, PictureCorner::bottomLeading);
  pinToCorner(*fullScreenButton_, *image, PictureCorner::topTrailing);
  container->setBackgroundColor(ui::Color::white());
  container->layer()->setCornerRadius(8);
  container->setClipsToBounds(true);
  container->layer()->setBorderWidth(1);
  container->layer()->setBorderColor(theme()->buttonOutline());
  // The size is still empty during construction, so a new card starts with the medium side of 180
  // until configure sets another.
  applyImageSide();
}

void ImageCell::applyImageSide() {
  const double side = imageSide(size);
  // The two constraints are made once and afterwards only change their constants, so repeated
  // calls do not pile up competing sizes.
  if (!imageWidth_) {
    imageWidth_ = imageView()->widthAnchor().equalToConstant(side);
    imageHeight_ = imageView_->heightAnchor().equalToConstant(side);
    ui::LayoutConstraint::activate({imageWidth_, imageHeight_});
  }
  imageWidth_->setConstant(side);
  imageHeight_->setConstant(side);
}

void ImageCell::showPicture(const ChatImage& image) {
  const auto& view = imageView();
  // The test looks at the end of the whole address and minds the case: one ending in "cat.gif"
  // animates, one ending in "cat.gif?x=1" is loaded as a still picture.
  if (endsWith(image.imageURL.absoluteString(), ".gif")) {
    // The GIF does not pass through the loader, so a still picture on its way has to be dropped
    // here or it would replace the GIF.
    loader_.cancel();
    gif::setGifFromURL(*view, image.imageURL, gif::GifManager::defaultManager(), -1,
                       gif::LevelOfIntegrity::defaultLevel, HTTPClient::session(), true, nullptr);
    gif::startAnimatingGif(*view);
    return;
  }
  loader_.load(image.imageURL, view);
}

void ImageCell::applyStyle(const ChatImage& image) {
  // Both texts must be present and empty to get the plain image style. A missing text does not
  // count as empty, so an image with neither title nor description gets the product style.
  const bool bothEmpty = image.title && image.title->empty() && image.description && image.description->empty();
  style = bothEmpty ? ImageCellStyle::image : ImageCellStyle::product;
  auto& layer = *contentView()->layer();
  if (style == ImageCellStyle::product) {
    layer.setShadowColor(theme()->defaultShadow());
    layer.setShadowOffset({0, 2});
    layer.setShadowRadius(6);
    layer.setShadowOpacity(0.08);
    textStackView_->setDirectionalLayoutMargins({12, 10, 12, 10});
  } else {
    layer.setShadowPath(std::nullopt);
    textStackView_->setDirectionalLayoutMargins({0, 0, 0, 0});
  }
}

void ImageCell::configure(const ChatImage& with, ImageCarouselSize carouselSize) {
  // Stored first, because applyImageSide reads the member and not the parameter.
  size = carouselSize;
  applyImageSide();
  showPicture(with);
  imageView()->setAccessibilityLabel(with.altText);
  applyStyle(with);
  if (with.title) titleLabel()->setText(with.title);
  // Set on every configure, as the card may have shown another image before. A missing title
  // leaves the old text in the label, but a hidden label is not seen and takes no room in the
  // stack.
  titleLabel()->setHidden(!with.title);
  if (with.description) descriptionLabel()->setText(with.description);
  descriptionLabel()->setHidden(!with.description);

  // The card owns the buttons and they own their handlers, so a strong capture would keep the card
  // alive.
  const ui::Weak<ImageCell> weakSelf(this);
  setAction(*fullScreenButton_, ui::ControlEvents::touchUpInside, [weakSelf, image = with] {
    auto* self = weakSelf.get();
    // The delegate is looked up at the tap and not captured, which is why the carousel can set it
    // after calling configure.
    if (auto receiver = self ? self->delegate.lock() : nullptr) receiver->didTapImage(ImagePreview::chatImage(image));
  });
  linkButton_->setHidden(!with.linkURL);
  if (with.linkURL) {
    setAction(*linkButton_, ui::ControlEvents::touchUpInside, [weakSelf, link = *with.linkURL] {
      auto* self = weakSelf.get();
      if (auto receiver = self ? self->delegate.lock() : nullptr) receiver->didTapLink(link);
    });
  }
}

void ImageCell::setHighlighted(bool highlighted) {
  ui::CollectionViewCell::setHighlighted(highlighted);
  setAlpha(highlighted ? 0.6 : 1.0);
}

void ImageCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const auto& content = contentView();
  if (style == ImageCellStyle::image) {
    // Depends on the bounds, so it is made anew in each layout pass; the radius of 8 matches the
    // container's corners.
    content->layer()->setShadowPath(ui::Path::roundedRect(content->bounds(), 8));
  } else {
    content->layer()->setShadowPath(std::nullopt);
  }
}

void ImageCell::prepareForReuse() {
  ui::CollectionViewCell::prepareForReuse();
  // Drops a picture still on its way and stops a GIF the card played.
  loader_.cancel();
  gif::stopAnimatingGif(*imageView());
  CellImageLoader::showStill(*imageView_, nullptr);
  // The size is not cleared, so the card keeps the side of its last carousel until the next
  // configure.
  applyImageSide();
  removeAllEventHandlers(*fullScreenButton_);
  // configure sets a link handler only for an image with a link, so an old one would otherwise
  // stay on the hidden button.
  removeAllEventHandlers(*linkButton_);
}

}  // namespace talvik
