/*
 * Sets up a fixture that runs a started client and its chat screen against a dev backend shared by
 * the whole suite. A test first calls connect(), which hands the chat's token and id to both the
 * fake session and Session, and then receiveForm(), which posts a form as the bot and merges it
 * into the client's messages. Waiting goes through pump(), which moves the virtual clock and the
 * main loop together. The test itself creates the screen, and formCell() needs one.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "tests/support/Simulator.hpp"
#include "platform/ui/app/Window.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/client/ClientTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/OwnFileLocations.hpp"
#include "tests/support/ToolkitTestHelpers.hpp"

namespace talvik::testing {

// The chat screen of a started client, talking to the dev backend.
class ChatDevBackendTest : public ClientTest {
protected:
  static void SetUpTestSuite() { backend_ = std::make_unique<test::DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  // The backend is reset and programming errors are recorded before the client starts, so the
  // start itself is covered. Clearing the shared URL cache keeps replies cached by an earlier test
  // from answering this one.
  ChatDevBackendTest() {
    backend_->reset(true);
    previousHandler_ = recordProgrammingErrors(programmingErrors);
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    startClient();
    ChatAPI::setSessionSource(chat);
    window->makeKeyAndVisible();
  }

  // Teardown goes from the outside in: the window gets an empty root, the fixture drops its
  // screen, and half a second of pumping lets pending work run while the session source is still
  // set. Errors are checked after that, so those raised while closing count too.
  ~ChatDevBackendTest() override {
    window->setRootViewController(ui::ViewController::make());
    screen.reset();
    pump([] { return false; }, 0.5);
    ChatAPI::setSessionSource(nullptr);
    expectNoProgrammingErrors(programmingErrors, previousHandler_);
    ui::NotificationCenter::defaultCenter()->removeAllObservers();
  }

  // Runs the main loop and virtual time together until `done`, for at most
  // `seconds` of real time.
  bool pump(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      clock.advance(0.02);
      if (platform::dispatch::MainLoop::shared().runUntil(done, 0.02)) return true;
    }
    // The condition is asked once more after the deadline, so it also counts when it came true at
    // the end of the last round.
    return done();
  }

  // A failed assertion here leaves only connect(); the calling test goes on.
  void connect() {
    auto connected = test::waitFor(ChatAPI::connect());
    ASSERT_TRUE(connected.value);
    chat->token = connected.value->token;
    chat->id = connected.value->chatID;
    chat->bot = "1001";
    Session::setChatToken(chat->token);
    Session::setChatId(chat->id);
    Session::setBotId("1001");
  }

  // The bot sends a form; the client merges it from "latest".
  std::shared_ptr<FormDTO> receiveForm(const nlohmann::json& fields) {
    backend_->control("POST", "chats/current/messages",
                      nlohmann::json{{"text", "Tell us more"}, {"form", {{"fields", fields}}}, {"publish", false}});
    auto latest = test::waitFor(ChatAPI::fetchLatestMessages("2000-01-01T00:00:00Z"));
    EXPECT_TRUE(latest.value);
    if (!latest.value) return nullptr;
    TalvikChatClient::shared()->mergeLatestMessages(*latest.value);
    std::shared_ptr<FormDTO> form;
    // The loop does not stop at the first match, so with several forms the last one in the message
    // list is returned.
    pump([&] {
      for (const auto& held : Session::shared()->messages()) {
        if (held->form) form = held->form;
      }
      return form != nullptr;
    });
    return form;
  }

  std::shared_ptr<FormCell> formCell() const {
    for (const auto& cell : screen->tableView()->visibleCells()) {
      if (auto form = std::dynamic_pointer_cast<FormCell>(cell)) return form;
    }
    return nullptr;
  }

  inline static std::unique_ptr<test::DevBackend> backend_;
  // Reads the port while members are initialised, so the suite's backend must exist before a
  // fixture is constructed.
  test::BackendConfig config{backend_->port()};
  OwnFileLocations fileLocations;
  std::shared_ptr<test::FakeChatSession> chat = std::make_shared<test::FakeChatSession>();
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ChatViewController> screen;
  std::vector<std::string> programmingErrors;

private:
  ui::ProgrammingError::Handler previousHandler_;
};

}  // namespace talvik::testing
