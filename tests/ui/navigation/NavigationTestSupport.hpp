#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/Loader.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/plist/PropertyList.hpp"
#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FreshRunState.hpp"
#include "tests/support/OwnFileLocations.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"

namespace talvik::testing {

// Taps the row of a menu column that carries `title`.
inline void tapRow(ui::StackView& column, const std::string& title) {
  for (const auto& row : column.arrangedSubviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(row);
    if (button && button->title() == title) return button->sendActions(ui::ControlEvents::primaryActionTriggered);
  }
  FAIL() << "no row " << title;
}

// A visible key window with a root controller, captured console lines,
// programming errors failing the test, the library's files in a directory of
// the test's own, and a fresh run (client, session, locator, built-in theme,
// navigation) around each test. Time is whatever the subclass runs.
class ScreenTestBase : public ::testing::Test {
protected:
  ScreenTestBase() {
    platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
    previousHandler_ = recordProgrammingErrors(programmingErrors);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  ~ScreenTestBase() override {
    expectNoProgrammingErrors(programmingErrors, previousHandler_);
    ui::Application::shared().reset();
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
    ui::View::clearRecordedAnimations();
    TalvikRuntime::shutdown();
    platform::SecureItemStore::setShared(nullptr);
  }

  // The library reads this configuration (development environment) until the test ends.
  void useConfig(platform::plist::Value::Dictionary entries) {
    using Dictionary = platform::plist::Value::Dictionary;
    entries.emplace("ENVIRONMENT", "development");
    entries.emplace("PUSHER_KEY", Dictionary{{"development", "key"}});
    std::filesystem::create_directories(fileLocations.files);
    std::ofstream(fileLocations.files / "Config.plist", std::ios::trunc) << platform::plist::toXML(entries);
    ResourceBundle::setDirectory(fileLocations.files);
  }

  // Console lines that begin with `start`, in order.
  std::vector<std::string> linesStartingWith(const std::string& start) const {
    return talvik::testing::linesStartingWith(console, start);
  }

  // Presents a navigation controller holding `screen` from the window's root.
  std::shared_ptr<ui::NavigationController> presentInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = ui::NavigationController::make(screen);
    root->present(navigation, false);
    return navigation;
  }

  static std::vector<std::string> titlesOf(const ui::AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& action : alert.actions()) titles.push_back(action->title());
    return titles;
  }

  FreshRunState freshRun{TalvikRuntime::shutdown};
  OwnFileLocations fileLocations;
  platform::ConsoleCapture console;
  std::vector<std::string> programmingErrors;
  std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
  std::shared_ptr<ui::Window> window = ui::Window::make();

private:
  ui::ProgrammingError::Handler previousHandler_;
};

// Screens on virtual time.
class ScreenTest : public ScreenTestBase {
protected:
  ScreenTest() { clock.runUntilIdle(); }
  ~ScreenTest() override { clock.runUntilIdle(); }

  void settle() { clock.runUntilIdle(); }
  void advance(double seconds) {
    clock.advance(seconds);
    settle();
  }

  platform::dispatch::VirtualClock clock;
};

// A host that starts the client against the dev backend on real time and
// shows the chat with the library's default (real) screens; the connection
// states it observes and whether the chat ever left the screen are recorded.
class BackendScreenTest : public ScreenTestBase {
protected:
  // `backendArguments` go to the dev backend's command line.
  explicit BackendScreenTest(const std::vector<std::string>& backendArguments = {})
      : backend(backendArguments), config(backend.port()) {
    stateSubscription = TalvikChatClient::connectionStatePublisher().sink([this](const ChatConnectionState& state) {
      std::lock_guard lock(statesMutex);
      states.push_back(state);
    });
  }
  ~BackendScreenTest() override {
    stateSubscription.cancel();
    TalvikRuntime::shutdown();
    platform::dispatch::MainLoop::shared().runUntilIdle();
  }

  bool runUntil(const std::function<bool()>& done, double seconds = 15.0) {
    return platform::dispatch::MainLoop::shared().runUntil(done, seconds);
  }

  // Starts, displays the chat and waits until it is connected with its screen in place.
  void startAndDisplay() {
    TalvikChatClient::start("screens-bot");
    TalvikChatClient::displayChat();
    ASSERT_TRUE(runUntil([this] {
      auto chat = presentedChat();
      return TalvikChatClient::connectionState() == ChatConnectionState::connected && chat &&
             !chat->viewControllers().empty();
    }));
  }

  // The navigation controller the chat is shown in, while it is shown.
  std::shared_ptr<ui::NavigationController> presentedChat() const {
    return std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
  }

  std::vector<ChatConnectionState> observedStates() {
    std::lock_guard lock(statesMutex);
    return states;
  }

  test::DevBackend backend;
  test::BackendConfig config;

private:
  std::mutex statesMutex;
  std::vector<ChatConnectionState> states;
  platform::reactive::AnyCancellable stateSubscription;
};

}  // namespace talvik::testing
