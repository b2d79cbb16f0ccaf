/*
 * Holds an image, a highlighted image and a flag for the highlighted state. Only a new main image
 * invalidates the intrinsic size; the other two setters just store their value.
 */
#pragma once

#include <memory>

#include "platform/ui/View.hpp"

namespace ui {

// Declaring the class is enough, because the view only keeps shared pointers to it.
class Image;

// Shows an image. The image type itself comes with the image support; here
// the view only holds it.
class ImageView : public View {
public:
  // Both constructors turn user interaction off, so an image view that should take touches needs
  // it turned on afterwards.
  explicit ImageView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
  explicit ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) { setUserInteractionEnabled(false); }
  static std::shared_ptr<ImageView> make(Rect frame = {}) { return std::make_shared<ImageView>(frame); }
  std::string typeName() const override { return "ImageView"; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
  }
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

private:
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
};

}  // namespace ui
