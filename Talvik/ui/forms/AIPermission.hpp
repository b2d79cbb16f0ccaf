#pragma once

#include <functional>
#include <memory>

#include "platform/ui/pickers/PermissionProvider.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

enum class PermissionType { camera, photoLibrary };

// Camera and photo-library authorization: reads the state, asks the user
// when nobody has yet, and explains a refusal with an alert that leads to the
// application's settings.
class AIPermission {
public:
  using Completion = std::function<void(ui::AuthorizationStatus)>;

  // The completion may run on a background queue (after a prompt).
  static void checkCameraAccess(Completion completion);
  static void checkPhotoLibraryAccess(Completion completion);
  static void showAccessNeededAlert(const std::shared_ptr<ui::ViewController>& on, PermissionType type);
  static void openAppSettings();

  AIPermission() = delete;
};

}  // namespace talvik
