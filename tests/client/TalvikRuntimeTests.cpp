#include <gtest/gtest.h>

#include "ClientTestSupport.hpp"
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/EnvironmentKit.hpp"
#include "platform/foundation/HostApplication.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

using RuntimeTest = ClientTest;

TEST_F(RuntimeTest, TheRESTLayerCarriesTheBotKeyOfTheLatestStart) {
  EXPECT_EQ(ChatAPI::sessionSource()->botKey(), "");
  startClient();
  EXPECT_EQ(ChatAPI::sessionSource()->botKey(), "bot-key");
  TalvikChatClient::start("second-key");
  clock.runUntilIdle();
  EXPECT_EQ(ChatAPI::sessionSource()->botKey(), "second-key");
}

TEST_F(RuntimeTest, TearDownEndsTheTimersTheHooksAndTheStateOfTheRuntime) {
  startClient();
  auto state = sessionState();
  auto timersClient = std::make_shared<FakeSessionClient>();
  state->attachClient(timersClient);
  Session::setChatToken("chat-token");
  Session::connectionState().send(ChatConnectionState::connected);
  clock.runUntilIdle();
  ASSERT_EQ(state->timerStatus(), (SessionState::TimerStatus{false, true, true}));

  TalvikRuntime::shutdown();

  EXPECT_EQ(state->timerStatus(), (SessionState::TimerStatus{false, false, false}));
  clock.advance(60.0);
  EXPECT_EQ(timersClient->fetches, 0);
  EXPECT_EQ(ChatAPI::sessionSource()->botKey(), "");
  EXPECT_EQ(ChatAPI::sessionSource()->chatToken(), std::nullopt);
  // The next use starts from a new runtime.
  EXPECT_EQ(TalvikChatClient::shared(), nullptr);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::none);
  EXPECT_EQ(Session::chatToken(), std::nullopt);
  EXPECT_NE(sessionState(), state);
}

// An operation already on its way to the main queue when the run ends
// belongs to that run: the next run's session never shows it.
TEST_F(RuntimeTest, AnOperationInFlightAtShutdownStaysWithItsRun) {
  startClient();
  Session::submit(MessageOperation::add(message("late", 1)));
  TalvikRuntime::shutdown();

  TalvikChatClient::setConfigServiceFactory([service = configService] { return service; });
  startClient();
  clock.advance(1.0);
  EXPECT_TRUE(Session::shared()->messages().empty());
}

// The run's end takes its credentials back: a send still waiting its turn
// then is dropped rather than sent without them, while the one on its way
// finishes; and the session, whose line holds the waiting sends that hold
// it, is let go even if that one never ends.
TEST_F(RuntimeTest, SendsStillWaitingTheirTurnWhenTheRunEndsAreDroppedAndTheSessionLetGo) {
  startClient();
  auto session = Session::shared();
  std::weak_ptr<Session> ended = session;
  std::vector<std::string> events;
  OutgoingQueue::Finished onItsWay;
  session->outgoingQueue()->enqueue({.send = [&](const OutgoingQueue::Finished& finished) {
    events.push_back("first sent");
    onItsWay = finished;
  }});
  session->outgoingQueue()->enqueue({
      .send = [&, session](const OutgoingQueue::Finished&) { events.push_back("second sent"); },
      .dropped = [&, session] { events.push_back("second dropped"); },
  });
  session.reset();

  TalvikRuntime::shutdown();
  clock.runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"first sent", "second dropped"}));
  onItsWay = nullptr;
  EXPECT_TRUE(ended.expired());
}

// Before any start nothing is registered: reading the session then must not
// end the process, and the client of the later start is still reached.
TEST_F(RuntimeTest, TheSessionReadBeforeTheFirstStartIsEmptyAndFindsTheLaterClient) {
  TalvikRuntime::shutdown();
  auto early = Session::shared();
  EXPECT_TRUE(early->messages().empty());
  EXPECT_EQ(early->talvikChatClient(), nullptr);
  EXPECT_EQ(early->talvikSDKConfig().botKey, "");

  TalvikChatClient::setConfigServiceFactory([service = configService] { return service; });
  startClient();
  EXPECT_EQ(Session::shared(), early);
  EXPECT_NE(early->talvikChatClient(), nullptr);
  EXPECT_EQ(early->talvikSDKConfig().botKey, "bot-key");
}

// What the host sets before its first start, while no runtime exists yet,
// belongs to the run that start joins and ends with it.
TEST_F(RuntimeTest, HostSettingsMadeBeforeTheFirstStartLastUntilShutdown) {
  TalvikRuntime::shutdown();
  auto hostTheme = std::make_shared<const CustomTheme>(ThemeColors{.background = ui::Color::white()});
  TalvikChatClient::setCustomTheme(hostTheme);
  EnvironmentKit::setIsTestflight(true);
  platform::HostApplication::setInfo({"Shop", "com.example.shop", "2.1", "210"});
  const auto hostThemeShown = [&] { return ThemeManager::shared()->currentTheme() == hostTheme; };

  TalvikChatClient::setConfigServiceFactory([service = configService] { return service; });
  startClient();
  EXPECT_TRUE(hostThemeShown());
  EXPECT_TRUE(EnvironmentKit::isTestflight());
  EXPECT_EQ(platform::HostApplication::info().name, "Shop");

  TalvikRuntime::shutdown();
  EXPECT_FALSE(hostThemeShown());
  EXPECT_EQ(ThemeManager::shared()->userDefinedTheme(), nullptr);
  EXPECT_FALSE(EnvironmentKit::isTestflight());
  EXPECT_EQ(platform::HostApplication::info().name, "unknown");
}

}  // namespace
