#include <gtest/gtest.h>

#include "ChatDevBackendTestSupport.hpp"

namespace talvik::testing {
namespace {

using ChatScreenDevBackendTest = ChatDevBackendTest;

TEST_F(ChatScreenDevBackendTest, ATextSentWithTheButtonReachesTheBackendOnceAndTheChatHoldsItOnce) {
  connect();
  Session::connectionState().send(ChatConnectionState::connected);
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  pump([] { return false; }, 0.3);

  const std::string text = "Where is my order?";
  ASSERT_TRUE(ui::Simulator::type(*screen->composer(), text));
  ASSERT_TRUE(ui::Simulator::tap(*screen->submitButton()));
  ASSERT_TRUE(ui::Simulator::tap(*screen->submitButton())) << "a second tap at once";
  const auto held = [&] {
    long count = 0;
    for (const auto& message : Session::shared()->messages()) count += message->isFromUser && message->text == text;
    return count;
  };
  const auto sent = [&] { return backend_->requests("message"); };
  ASSERT_TRUE(pump([&] { return !sent().empty(); }));
  pump([] { return false; }, 0.5);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().front()["body"]["message"], text);
  EXPECT_EQ(sent().front()["status"], 200);
  EXPECT_EQ(screen->composer()->text(), "");
  EXPECT_EQ(held(), 1);

  // The backend's own copy, as the next fetch brings it, is the same message.
  auto latest = test::waitFor(ChatAPI::fetchLatestMessages("2000-01-01T00:00:00Z"));
  ASSERT_TRUE(latest.value);
  TalvikChatClient::shared()->mergeLatestMessages(*latest.value);
  pump([] { return false; }, 0.5);
  EXPECT_EQ(held(), 1);
  EXPECT_EQ(backend_->requests("message").size(), 1u);
}

TEST_F(ChatScreenDevBackendTest, RetryOnTheConnectionErrorBannerLoadsTheSettingsThenConnects) {
  startClient();  // the client's own REST hooks, not the fixture's fake chat
  Session::settingsLoaded().send(false);
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  Session::connectionState().send(ChatConnectionState::failed);
  pump([] { return false; }, 0.3);
  ASSERT_TRUE(screen->connectionErrorView()->shouldBeVisible());

  Promise<ConfigFetchResult> settings;
  configService->answer = settings;
  const int fetchesBefore = configService->fetches;
  ASSERT_TRUE(ui::Simulator::tap(*screen->connectionErrorView()->retryButton()));
  EXPECT_FALSE(screen->connectionErrorView()->shouldBeVisible());
  EXPECT_FALSE(screen->loadingView()->isHidden());
  pump([] { return false; }, 0.5);
  EXPECT_EQ(configService->fetches, fetchesBefore + 1);
  EXPECT_TRUE(backend_->requests("connect").empty()) << "connecting waits for the settings";

  settings.fulfill(ConfigFetchResult{{Language{"en", "English", std::nullopt, true, true, false}}, "1001"});
  ASSERT_TRUE(pump([] { return TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
  pump([] { return false; }, 0.3);
  EXPECT_EQ(backend_->requests("connect").size(), 1u);
  EXPECT_TRUE(Session::connectedToPusher().value());
  EXPECT_TRUE(screen->loadingView()->isHidden());
  EXPECT_FALSE(screen->connectionErrorView()->shouldBeVisible());
  EXPECT_TRUE(consoleLinesStartingWith("Retry connection failed").empty());
}

// The realtime service never readies the first connect's channel: the connect
// fails in bounded time, the screen offers Retry, and Retry connects once the
// service is back.
TEST_F(ChatScreenDevBackendTest, AFirstConnectWhoseRealtimeServiceNeverGreetsFailsInTimeAndRetryConnectsOnceItIsBack) {
  struct Case {
    const char* name;
    nlohmann::json down;
    nlohmann::json back;
  };
  const std::vector<Case> cases{
      {"upgrades refused", {{"refuseUpgradesMs", 600000}}, {{"refuseUpgradesMs", 0}}},
      {"never greeted", {{"delayEstablishedMs", -1}}, {{"delayEstablishedMs", 0}}},
  };
  const auto stateIs = [](ChatConnectionState state) { return TalvikChatClient::connectionState() == state; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new conversation each time: the last case's is kept across a start.
    TalvikChatClient::shared()->endChat(false);
    backend_->reset(true);
    backend_->control("POST", "realtime", c.down);
    startClient();  // the client's own REST hooks, not the fixture's fake chat
    screen = ChatViewController::make();
    window->setRootViewController(ui::NavigationController::make(screen));
    // Outlives the case: on a failed assertion the connect may settle later.
    const auto failure = std::make_shared<std::optional<Error>>();
    TalvikChatClient::shared()->connectChat().whenRejected(platform::dispatch::Queue::main(),
                                                           [failure](const Error& error) { *failure = error; });
    ASSERT_TRUE(pump([&] { return TalvikChatClient::shared()->pusherSocket() != nullptr; }));
    ASSERT_EQ(backend_->requests("connect").size(), 1u);

    clock.advance(ChatConnector::realtimeReadyTimeout / 2);
    pump([] { return false; }, 0.2);
    EXPECT_TRUE(stateIs(ChatConnectionState::connecting));
    EXPECT_FALSE(*failure);
    EXPECT_FALSE(screen->loadingView()->isHidden());

    clock.advance(ChatConnector::realtimeReadyTimeout / 2);
    ASSERT_TRUE(pump([&] { return failure->has_value(); }));
    EXPECT_NE((*failure)->description().find("realtime connection was not ready"), std::string::npos)
        << (*failure)->description();
    ASSERT_TRUE(pump([&] { return screen->connectionErrorView()->shouldBeVisible(); }));
    EXPECT_TRUE(stateIs(ChatConnectionState::failed));
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_FALSE(TalvikChatClient::shared()->pusherSocket());

    backend_->control("POST", "realtime", c.back);
    ASSERT_TRUE(ui::Simulator::tap(*screen->connectionErrorView()->retryButton()));
    ASSERT_TRUE(pump([&] { return stateIs(ChatConnectionState::connected); }));
    pump([] { return false; }, 0.3);
    EXPECT_TRUE(Session::connectedToPusher().value());
    EXPECT_FALSE(screen->connectionErrorView()->shouldBeVisible());
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_EQ(backend_->requests("connect").size(), 1u) << "the retry keeps the conversation";
  }
}

}  // namespace
}  // namespace talvik::testing
