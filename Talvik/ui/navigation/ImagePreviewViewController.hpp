#pragma once

#include <memory>
#include <string>

#include "Talvik/client/ImagePreview.hpp"
#include "gif/GifManager.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// One image full screen on black: a chat image by its address (animated
// when it is a GIF), or image bytes already in memory.
class ImagePreviewViewController : public ui::ViewController {
public:
  explicit ImagePreviewViewController(ImagePreview image);
  std::string typeName() const override { return "ImagePreviewViewController"; }

  const ImagePreview& image() const { return image_; }
  const std::shared_ptr<ui::ImageView>& imageView();

  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;
  void showImage();

private:
  void showChatImage(const ChatImage& chatImage);

  ImagePreview image_;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<gif::GifManager> gifManager_;
};

}  // namespace talvik
