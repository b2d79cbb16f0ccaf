#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Image.hpp"
#include "platform/ui/pickers/ImagePickerController.hpp"
#include "platform/ui/pickers/PhotoPickerViewController.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// Takes a photo or picks one behind the permission check, and hands back one
// upright image. One shared instance serves every call, on the main thread.
class AIPhotoSelection : public ui::ImagePickerControllerDelegate,
                         public ui::PhotoPickerViewControllerDelegate,
                         public std::enable_shared_from_this<AIPhotoSelection> {
public:
  using ImageCallback = std::function<void(std::shared_ptr<ui::Image>)>;

  static const std::shared_ptr<AIPhotoSelection>& shared();

  // Nothing happens when the source does not exist on the device; a refused
  // permission shows the access alert on `viewController` and never calls back.
  static void selectImage(const std::shared_ptr<ui::ViewController>& viewController, ui::ImagePickerSourceType from,
                          ImageCallback imageCallback);

  void didFinishPickingMedia(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override;
  void didCancel(ui::ImagePickerController& picker) override;
  void didFinishPicking(ui::PhotoPickerViewController& picker,
                        const std::vector<ui::PhotoPickerResult>& results) override;

  const std::shared_ptr<ui::ImagePickerController> imagePicker = ui::ImagePickerController::make();
  ImageCallback image_callback;

private:
  void presentPicker(const std::shared_ptr<ui::ViewController>& viewController, ui::ImagePickerSourceType source,
                     ImageCallback imageCallback);
};

}  // namespace talvik
