/*
 * Gives UI tests a clock they drive by hand, a way to put a controller on screen, and a controller
 * that logs its lifecycle callbacks. A test derives from the fixture, shows a root controller,
 * moves the clock and compares the log. Application, notification centre and recorded animations
 * are shared by the whole process, so the teardown empties them between tests.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/Clock.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui::test {

// Virtual time, a visible key window and a clean application per test.
class UiTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Queued work runs while the application state is still in place; the second drain runs what
    // the reset itself queued, before the observers go.
    clock.runUntilIdle();
    Application::shared().reset();
    clock.runUntilIdle();
    NotificationCenter::defaultCenter()->removeAllObservers();
    View::clearRecordedAnimations();
  }

  std::shared_ptr<Window> showWindow(std::shared_ptr<ViewController> root) {
    auto window = Window::make();
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    clock.runUntilIdle();
    return window;
  }

  platform::dispatch::VirtualClock clock;
};

// Records the lifecycle calls of a controller as "name: call" lines.
class RecordingController : public ViewController {
public:
  // The log is held by reference and must outlive the controller.
  RecordingController(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string typeName() const override { return name_; }
  void loadView() override {
    log_.push_back(name_ + ": loadView");
    ViewController::loadView();
  }
  void viewDidLoad() override { log_.push_back(name_ + ": viewDidLoad"); }
  void viewWillAppear(bool) override { log_.push_back(name_ + ": viewWillAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ": viewDidAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ": viewWillDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ": viewDidDisappear"); }

private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Hands over the lines so far and leaves the log empty, so the next check sees only new calls.
inline std::vector<std::string> take(std::vector<std::string>& log) { return std::exchange(log, {}); }

}  // namespace ui::test
