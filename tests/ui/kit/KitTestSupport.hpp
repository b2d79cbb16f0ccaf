#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/support/FreshRunState.hpp"
#include "tests/support/OwnFileLocations.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"

namespace talvik::testing {

// A fresh run (the built-in theme), virtual time, captured console lines, a
// visible key window with a root controller, and programming errors recorded: any left
// unexamined fails the test (a missing asset must never pass silently), and
// the library's files in a directory of the test's own.
class KitTest : public ::testing::Test {
protected:
  KitTest() {
    previousHandler_ = recordProgrammingErrors(programmingErrors);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    clock.runUntilIdle();
  }

  ~KitTest() override {
    if (auto card = ConfirmationWindow::current()) {
      card->dismiss();
      clock.advance(0.3);
    }
    clock.runUntilIdle();
    expectNoProgrammingErrors(programmingErrors, previousHandler_);
    ui::Application::shared().reset();
    clock.runUntilIdle();
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
    ui::View::clearRecordedAnimations();
  }

  void settle() { clock.runUntilIdle(); }
  void advance(double seconds) {
    clock.advance(seconds);
    settle();
  }

  // Console lines that begin with `start`, in order.
  std::vector<std::string> linesStartingWith(const std::string& start) const {
    return talvik::testing::linesStartingWith(console, start);
  }

  FreshRunState freshRun{TalvikRuntime::shutdown};
  OwnFileLocations fileLocations;
  platform::dispatch::VirtualClock clock;
  platform::ConsoleCapture console;
  std::vector<std::string> programmingErrors;
  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();

private:
  ui::ProgrammingError::Handler previousHandler_;
};

}  // namespace talvik::testing
