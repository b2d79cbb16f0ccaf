#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Image.hpp"
#include "platform/ui/app/View.hpp"

namespace ui {

// Shows an image; without one it is empty and has no intrinsic size.
class ImageView : public View {
public:
  explicit ImageView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
  explicit ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) { setUserInteractionEnabled(false); }
  static std::shared_ptr<ImageView> make(Rect frame = {}) { return std::make_shared<ImageView>(frame); }
  std::string typeName() const override { return "ImageView"; }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    ++imageSetCount_;
    invalidateIntrinsicContentSize();
  }
  // How often an image (or none) was set: lets an answer that arrives late
  // tell whether something else was set on the view in the meantime.
  std::uint64_t imageSetCount() const { return imageSetCount_; }
  const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  // The image's size in points.
  Size intrinsicContentSize() const override {
    if (!image_) return {noIntrinsicMetric, noIntrinsicMetric};
    return image_->size();
  }

  // The animated-image support keeps its playback state here.
  const std::shared_ptr<AttachedState>& gifPlayback() const { return gifPlayback_; }
  void setGifPlayback(std::shared_ptr<AttachedState> playback) { gifPlayback_ = std::move(playback); }

private:
  std::shared_ptr<Image> image_;
  std::uint64_t imageSetCount_ = 0;
  std::shared_ptr<Image> highlightedImage_;
  bool highlighted_ = false;
  std::shared_ptr<AttachedState> gifPlayback_;
};

}  // namespace ui
