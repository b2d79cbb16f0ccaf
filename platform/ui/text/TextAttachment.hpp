/*
 * Holds a shared image with the bounds and scaling flag that go with it; it stores these values
 * and leaves measuring and drawing to its users.
 */
#pragma once

#include <memory>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

// A picture inside attributed text, standing on one object-replacement
// character (U+FFFC).
class TextAttachment : public Object {
public:
  // The image may be left out and set later, so image() can return null.
  static std::shared_ptr<TextAttachment> make(std::shared_ptr<Image> image = nullptr) {
    auto attachment = std::make_shared<TextAttachment>();
    attachment->setImage(std::move(image));
    return attachment;
  }

  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  // Zero: the image's own size.
  Rect bounds() const { return bounds_; }
  // Stored as given: a zero rectangle is kept as zero, not replaced by the image's size.
  void setBounds(Rect bounds) { bounds_ = bounds; }
  bool adjustsImageSizeForAccessibilityContentSizeCategory() const { return adjustsForAccessibility_; }
  void setAdjustsImageSizeForAccessibilityContentSizeCategory(bool adjusts) { adjustsForAccessibility_ = adjusts; }

private:
  std::shared_ptr<Image> image_;
  Rect bounds_;
  bool adjustsForAccessibility_ = false;
};

}  // namespace ui
