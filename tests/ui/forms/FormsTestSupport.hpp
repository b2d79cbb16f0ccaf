#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ImagePickerController.hpp"
#include "platform/ui/Inspector.hpp"
#include "platform/ui/NotificationCenter.hpp"
#include "platform/ui/PermissionProvider.hpp"
#include "platform/ui/ProgrammingError.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"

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

// A key window with a root controller on virtual time, captured console
// lines, programming errors (a missing image, ...) failing the test, and the
// library's files in a directory of the test's own, so that settings other
// tests store cannot change the texts shown.
class FormsTest : public ::testing::Test {
protected:
  FormsTest() {
    platform::FileLocations::setDocumentsDirectory(files / "Documents");
    platform::FileLocations::setCachesDirectory(files / "Caches");
    platform::FileLocations::setDataDirectory(files / "Data");
    ThemeManager::shared()->resetForTesting();
    ui::PermissionProvider::shared().reset();
    ui::ImagePickerController::resetAvailability();
    previousHandler_ = ui::ProgrammingError::setHandler(
        [this](const std::string& message) { programmingErrors.push_back(message); });
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    settle();
  }

  ~FormsTest() override {
    settle();
    EXPECT_TRUE(programmingErrors.empty()) << "programming error: " << programmingErrors.front();
    ui::ProgrammingError::setHandler(previousHandler_);
    ui::Application::shared().reset();
    settle();
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
    ui::View::clearRecordedAnimations();
    ui::PermissionProvider::shared().reset();
    ui::ImagePickerController::resetAvailability();
    ThemeManager::shared()->resetForTesting();
    platform::FileLocations::resetForTesting();
    std::filesystem::remove_all(files);
  }

  void settle() { clock.runUntilIdle(); }
  void advance(double seconds) {
    clock.advance(seconds);
    settle();
  }

  // The alert on screen last, if any.
  static std::shared_ptr<ui::AlertController> shownAlert() {
    auto alerts = ui::Inspector::alertsOnScreen();
    return alerts.empty() ? nullptr : alerts.back();
  }

  // Console lines that begin with `start`, in order.
  std::vector<std::string> linesStartingWith(const std::string& start) const {
    std::vector<std::string> found;
    for (const auto& line : console.lines()) {
      if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    return found;
  }

  // The view of type T under `root` whose shown text is `text`.
  template <class T>
  static std::shared_ptr<T> findWithText(ui::View& root, const std::string& text) {
    for (auto& view : ui::Inspector::findByText(root, text)) {
      if (auto typed = std::dynamic_pointer_cast<T>(view)) return typed;
    }
    return nullptr;
  }

  const std::filesystem::path files =
      std::filesystem::temp_directory_path() / ("forms-files-" + std::to_string(::getpid()));
  platform::dispatch::VirtualClock clock;
  platform::ConsoleCapture console;
  std::vector<std::string> programmingErrors;
  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();

private:
  ui::ProgrammingError::Handler previousHandler_;
};

}  // namespace talvik::testing
