/*
 * Reads the platform's authorization state for the camera or the photo library and hands it to the
 * caller's completion, prompting the user only while the state is undetermined. A state that is
 * already decided is answered before the check returns, while a prompt answers later through the
 * provider's callback. Neither check shows the alert itself: a caller does that with
 * showAccessNeededAlert, whose Settings button ends in openAppSettings.
 */
#include "Talvik/ui/forms/AIPermission.hpp"

#include "platform/foundation/Console.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"

namespace talvik {

using ui::AuthorizationStatus;

void AIPermission::checkCameraAccess(Completion completion) {
  auto& permissions = ui::PermissionProvider::shared();
  switch (permissions.cameraStatus()) {
    case AuthorizationStatus::notDetermined:
      platform::Console::print("Requesting camera access.");
      // The camera prompt answers with a bare bool, so it is translated here: true becomes
      // authorized and false becomes denied. The completion moves into the callback because the
      // answer can come after this method has returned.
      permissions.requestCameraAccess([completion = std::move(completion)](bool granted) {
        completion(granted ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
      });
      return;
    case AuthorizationStatus::restricted:
      platform::Console::print("Camera access restricted.");
      completion(AuthorizationStatus::restricted);
      return;
    case AuthorizationStatus::denied:
      platform::Console::print("Camera access previously denied.");
      completion(AuthorizationStatus::denied);
      return;
    case AuthorizationStatus::authorized:
      platform::Console::print("Camera access already authorized.");
      completion(AuthorizationStatus::authorized);
      return;
    // Limited shares the path of an unknown value: it is reported as notDetermined, without a
    // prompt.
    case AuthorizationStatus::limited: break;
  }
  platform::Console::print("Unknown camera authorization status.");
  completion(AuthorizationStatus::notDetermined);
}

void AIPermission::checkPhotoLibraryAccess(Completion completion) {
  auto& permissions = ui::PermissionProvider::shared();
  switch (const auto status = permissions.photoLibraryStatus()) {
    case AuthorizationStatus::notDetermined:
      platform::Console::print("Requesting photo library access.");
      // This request takes the status callback directly, so no translation is needed as it is for
      // the camera.
      permissions.requestPhotoLibraryAuthorization(std::move(completion));
      return;
    case AuthorizationStatus::restricted:
      platform::Console::print("Photo library access restricted.");
      completion(status);
      return;
    case AuthorizationStatus::denied:
      platform::Console::print("Photo library access previously denied.");
      completion(status);
      return;
    case AuthorizationStatus::authorized:
    case AuthorizationStatus::limited:
      // The status is passed on unchanged, so the caller can still tell limited from authorized.
      platform::Console::print("Photo library access already authorized.");
      completion(status);
      return;
  }
  platform::Console::print("Unknown photo library authorization status.");
  completion(AuthorizationStatus::notDetermined);
}

void AIPermission::showAccessNeededAlert(const std::shared_ptr<ui::ViewController>& on, PermissionType type) {
  // Without a controller there is nothing to present on, so the call does nothing.
  if (!on) return;
  const bool camera = type == PermissionType::camera;
  auto alert = ui::AlertController::make(camera ? "Camera Access Needed" : "Photo Library Access Needed",
                                         camera ? "Please enable access to your camera in Settings."
                                                : "Please enable access to your photo library in Settings.",
                                         ui::AlertControllerStyle::alert);
  alert->addAction(ui::AlertAction::make("Cancel", ui::AlertActionStyle::cancel));
  alert->addAction(
      ui::AlertAction::make("Settings", ui::AlertActionStyle::default_, [](ui::AlertAction&) { openAppSettings(); }));
  on->present(alert, true);
}

void AIPermission::openAppSettings() {
  // The settings address is opened only if it parses; otherwise the tap has no further effect.
  if (auto url = platform::URL::parse(ui::Application::openSettingsURLString)) ui::Application::shared().open(*url);
}

}  // namespace talvik
