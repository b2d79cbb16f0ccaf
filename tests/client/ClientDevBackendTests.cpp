/*
 * Starts the client against a dev backend on a local port and runs the main loop until the remote
 * settings have arrived or failed. The runtime and the keychain are process-wide, so the fixture
 * shuts down and replaces them around each test. A test sets up the backend and its configuration
 * before it calls start, and then waits with runUntil on the published state.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/Resolver.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogCapture.hpp"
#include "tests/support/DevBackend.hpp"

using namespace talvik;

namespace {

// A host that starts the client against the dev backend and runs the main loop.
class ClientDevBackendTest : public ::testing::Test {
protected:
  ClientDevBackendTest() {
    TalvikRuntime::shutdown();
    platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
  }
  ~ClientDevBackendTest() override {
    // Work still queued on the main loop runs while the runtime exists; only then is the runtime
    // shut down, and its keychain is taken away last.
    platform::dispatch::MainLoop::shared().runUntilIdle();
    TalvikRuntime::shutdown();
    platform::SecureItemStore::setShared(nullptr);
  }

  // Gives up at the time limit and returns false, so callers assert on the result: a start that
  // never finishes fails the test instead of hanging it.
  bool runUntil(const std::function<bool()>& done) {
    return platform::dispatch::MainLoop::shared().runUntil(done, 15.0);
  }

  platform::ConsoleCapture console;
  platform::log::LogCapture log;
};

TEST_F(ClientDevBackendTest, StartLoadsTheRemoteSettingsAndPublishesTheState) {
  test::DevBackend backend;
  test::BackendConfig config(backend.port());

  std::mutex mutex;
  std::vector<bool> started;
  std::vector<ChatConnectionState> states;
  // Subscribed before start, so that the values held beforehand, false and none, are recorded
  // ahead of the changes.
  auto startedSubscription = TalvikChatClient::isStartedPublisher().sink([&](const bool& value) {
    std::lock_guard lock(mutex);
    started.push_back(value);
  });
  auto stateSubscription = TalvikChatClient::connectionStatePublisher().sink([&](const ChatConnectionState& value) {
    std::lock_guard lock(mutex);
    states.push_back(value);
  });

  TalvikChatClient::start("integration-bot");
  ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));

  EXPECT_TRUE(TalvikChatClient::isStarted());
  // Loading the settings does not connect the chat: the state goes from none to disconnected.
  EXPECT_FALSE(TalvikChatClient::isConnected());
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  ASSERT_TRUE(ConfigService::config());
  // The bot id comes from the fetched settings, not from the key given to start.
  EXPECT_EQ(Session::botId(), std::to_string(ConfigService::config()->settings.id));
  auto languages = Session::languages();
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].code, "en");
  EXPECT_EQ(languages[1].code, "de");
  EXPECT_EQ(backend.requests("settings").size(), 1u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, (std::vector<bool>{false, true}));
    EXPECT_EQ(states, (std::vector<ChatConnectionState>{ChatConnectionState::none, ChatConnectionState::disconnected}));
  }
  EXPECT_TRUE(console.contains("Sentry not available - skipping configureScope"));
}

TEST_F(ClientDevBackendTest, AFailedSettingsFetchFailsTheStateAndARetryLoadsThem) {
  test::DevBackend backend;
  test::BackendConfig config(backend.port());
  // Nothing lifts this failure before the retry, which still succeeds, so it covers the first
  // fetch and not the later one.
  backend.fail("settings", 503);

  TalvikChatClient::start("integration-bot");
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::failed; }));
  EXPECT_FALSE(Session::settingsLoaded().value());

  // The retry goes through the client already started; start is not called again.
  TalvikChatClient::shared()->loadSettings();
  ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));
}

}  // namespace
