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

}  // namespace
}  // namespace talvik::testing
