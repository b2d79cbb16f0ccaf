#include "Talvik/ui/navigation/ImagePreviewViewController.hpp"

#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/ui/kit/ImageLoading.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "Talvik/ui/navigation/PreviewCloseButton.hpp"
#include "gif/GifImageView.hpp"
#include "gif/LevelOfIntegrity.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

ImagePreviewViewController::ImagePreviewViewController(ImagePreview image) : image_(std::move(image)) {}

const std::shared_ptr<ui::ImageView>& ImagePreviewViewController::imageView() {
  return madeOnce(imageView_,
                  [&](ui::ImageView& imageView) { imageView.setContentMode(ui::ContentMode::scaleAspectFit); });
}

void ImagePreviewViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  const auto& root = view();
  root->setBackgroundColor(ui::Color::black());
  if (auto navigation = navigationController()) {
    navigation->navigationBar()->setTintColor(ui::Color::white());
    navigation->navigationBar()->standardAppearance()->setBackgroundColor(ui::Color::black());
  }
  const auto& picture = imageView();
  addConstrainedSubviews(*root, {picture});
  pinEdges(*picture, *root->safeAreaLayoutGuide(), {Edge::top, Edge::bottom});
  pinEdges(*picture, *root, {Edge::leading, Edge::trailing});
  addPreviewCloseButton(*this);
  showImage();
}

void ImagePreviewViewController::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  if (!gifManager_) return;
  // The manager keeps driving a view that is still in its tree: a closed
  // preview hands the view and the decoded frames back.
  gifManager_->deleteImageView(*imageView_);
  gif::clear(*imageView_);
  gifManager_ = nullptr;
}

void ImagePreviewViewController::showImage() {
  if (const auto* bytes = image_.dataIfAny()) {
    imageView()->setImage(ui::Image::fromData(*bytes));
  } else if (const auto* chatImage = image_.chatImageIfAny()) {
    showChatImage(*chatImage);
  }
}

void ImagePreviewViewController::showChatImage(const ChatImage& chatImage) {
  const auto& picture = imageView();
  picture->setAccessibilityLabel(chatImage.altText);
  // Only an address that ends in ".gif" exactly is played as an animation.
  if (chatImage.imageURL.absoluteString().ends_with(".gif")) {
    gifManager_ = gif::GifManager::defaultManager();
    gif::setGifFromURL(*picture, chatImage.imageURL, gifManager_, -1, gif::LevelOfIntegrity::defaultLevel,
                       HTTPClient::session(), true, nullptr);
    gif::startAnimatingGif(*picture);
    return;
  }
  // The download runs off the main thread by itself; the view is only touched on it.
  loadImage(chatImage.imageURL, picture);
}

}  // namespace talvik
