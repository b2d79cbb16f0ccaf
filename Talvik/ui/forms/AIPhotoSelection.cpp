/*
 * Runs one image request from the permission check to the caller's callback. selectImage asks
 * AIPermission, returns to the main thread and opens the shared picker, whose delegate methods
 * turn the image upright, pass it to image_callback and dismiss the picker. The picker and
 * image_callback belong to the one shared instance, so a newly presented request replaces the
 * callback of the one before. Results from a PhotoPickerViewController go through the same
 * callback.
 */
#include "Talvik/ui/forms/AIPhotoSelection.hpp"

#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/forms/AIPermission.hpp"
#include "Talvik/ui/kit/ImageLoading.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

const std::shared_ptr<AIPhotoSelection>& AIPhotoSelection::shared() {
  static const std::shared_ptr<AIPhotoSelection> instance = std::make_shared<AIPhotoSelection>();
  return instance;
}

void AIPhotoSelection::selectImage(const std::shared_ptr<ui::ViewController>& viewController,
                                   ui::ImagePickerSourceType from, ImageCallback imageCallback) {
  if (!ui::ImagePickerController::isSourceTypeAvailable(from)) return;
  const bool camera = from == ui::ImagePickerSourceType::camera;
  if (!camera && from != ui::ImagePickerSourceType::photoLibrary) return;
  const auto type = camera ? PermissionType::camera : PermissionType::photoLibrary;
  // The controller is held weakly so that an open prompt does not keep its screen alive; if the
  // screen is gone by the time the answer comes, the request ends silently. The lambdas are
  // mutable because they move imageCallback onward, so this answer is good for one call.
  auto answered = [weakController = std::weak_ptr(viewController), from, type,
                   imageCallback = std::move(imageCallback)](ui::AuthorizationStatus status) mutable {
    runOnMain([weakController, from, type, status, imageCallback = std::move(imageCallback)]() mutable {
      auto controller = weakController.lock();
      if (!controller) return;
      if (status != ui::AuthorizationStatus::authorized) {
        AIPermission::showAccessNeededAlert(controller, type);
        return;
      }
      if (!ui::ImagePickerController::isSourceTypeAvailable(from)) return;
      shared()->presentPicker(controller, from, std::move(imageCallback));
    });
  };
  if (camera) {
    AIPermission::checkCameraAccess(std::move(answered));
  } else {
    AIPermission::checkPhotoLibraryAccess(std::move(answered));
  }
}

void AIPhotoSelection::presentPicker(const std::shared_ptr<ui::ViewController>& viewController,
                                     ui::ImagePickerSourceType source, ImageCallback imageCallback) {
  // shared_from_this needs an instance owned by a shared_ptr, which shared() provides.
  imagePicker->setDelegate(std::static_pointer_cast<ui::ImagePickerControllerDelegate>(shared_from_this()));
  imagePicker->setModalPresentationStyle(ui::ModalPresentationStyle::overCurrentContext);
  imagePicker->setSourceType(source);
  imagePicker->setAllowsEditing(false);
  // Stored before presenting, so the delegate methods find the callback of this request.
  image_callback = std::move(imageCallback);
  viewController->present(imagePicker, true);
}

void AIPhotoSelection::didFinishPickingMedia(ui::ImagePickerController&, const ui::ImagePickerInfo& info) {
  if (info.originalImage) {
    platform::Console::print("Image picked from camera");
    if (image_callback) image_callback(fixedOrientation(info.originalImage));
  } else {
    platform::Console::print("No image found in camera selection");
  }
  // The picker closes even when no image was found; in that case the callback is not called.
  imagePicker->dismiss(true);
}

void AIPhotoSelection::didCancel(ui::ImagePickerController&) { imagePicker->dismiss(true); }

void AIPhotoSelection::didFinishPicking(ui::PhotoPickerViewController& picker,
                                        const std::vector<ui::PhotoPickerResult>& results) {
  for (const auto& result : results) {
    if (!result.itemProvider || !result.itemProvider->canLoadImage()) continue;
    // Each result loads on its own and calls back on its own: three loadable results of which one
    // yields no image give two calls. The picker is dismissed below without waiting for them.
    result.itemProvider->loadImage(
        [weakSelf = weak_from_this()](std::shared_ptr<ui::Image> image, std::optional<ui::Error>) {
          if (!image) return;
          runOnMain([weakSelf, image] {
            auto self = weakSelf.lock();
            if (self && self->image_callback) self->image_callback(fixedOrientation(image));
          });
        });
  }
  picker.dismiss(true);
}

}  // namespace talvik
