#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/pickers/ImagePickerController.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/pickers/PermissionProvider.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"
#include "tests/ui/kit/KitTestSupport.hpp"

namespace talvik::testing {

// The lines of the library's log stream while it lives, without the level
// and library prefixes.
class LogStreamCapture {
public:
  LogStreamCapture()
      : subscription_(LogUtils::logStream().sink([this](const LogMessage& entry) {
          const auto prefix = LogHelper::emojiPrefix(entry.logLevel) + LogUtils::logPrefix();
          lines.push_back(entry.message.rfind(prefix, 0) == 0 ? entry.message.substr(prefix.size()) : entry.message);
        })) {}

  std::vector<std::string> lines;

private:
  platform::reactive::AnyCancellable subscription_;
};

// The kit's key window, virtual time, console and programming-error checks,
// with the permission and photo-picker stand-ins reset around each test.
class FormsTest : public KitTest {
protected:
  FormsTest() {
    ui::PermissionProvider::shared().reset();
    ui::ImagePickerController::resetAvailability();
  }

  ~FormsTest() override {
    settle();
    ui::PermissionProvider::shared().reset();
    ui::ImagePickerController::resetAvailability();
  }

  // The view of type T under `root` whose shown text is `text`.
  template <class T>
  static std::shared_ptr<T> findWithText(ui::View& root, const std::string& text) {
    for (auto& view : ui::Inspector::findByText(root, text)) {
      if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    }
    return nullptr;
  }
};

}  // namespace talvik::testing
