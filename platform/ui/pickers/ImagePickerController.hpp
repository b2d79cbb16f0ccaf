#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

class ImagePickerController;

enum class ImagePickerSourceType { photoLibrary, camera, savedPhotosAlbum };

// What the user picked.
struct ImagePickerInfo {
  std::shared_ptr<Image> originalImage;
  std::shared_ptr<Image> editedImage;
  std::optional<platform::URL> imageURL;
  std::string mediaType = "public.image";
};

class ImagePickerControllerDelegate {
public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMedia(ImagePickerController&, const ImagePickerInfo&) {}
  virtual void didCancel(ImagePickerController&) {}
};

// The system camera and photo picker. There is no camera and no photo
// library here: which sources exist and what the user picks are scripted.
class ImagePickerController : public ViewController, public WeakDelegate<ImagePickerControllerDelegate> {
public:
  static std::shared_ptr<ImagePickerController> make() { return std::make_shared<ImagePickerController>(); }
  std::string typeName() const override { return "ImagePickerController"; }

  // By default the photo library exists and the camera does not.
  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);
  static void resetAvailability();

  ImagePickerSourceType sourceType() const { return sourceType_; }
  void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

  // What the user does; the delegate decides about dismissing.
  void simulatePick(const ImagePickerInfo& info) {
    if (auto listener = delegate()) listener->didFinishPickingMedia(*this, info);
  }
  void simulateCancel() {
    if (auto listener = delegate()) listener->didCancel(*this);
  }

private:
  ImagePickerSourceType sourceType_ = ImagePickerSourceType::photoLibrary;
  bool allowsEditing_ = false;
};

}  // namespace ui
