/*
 * Runs the real chat screen against a development backend and compares what the user did with what
 * the backend received and stored. User actions go in through the simulator or the presenter, pump
 * lets the traffic run until a condition holds or the time is up, and the backend's request log
 * and stored chat give the evidence. Its control calls also inject delays and outages of the
 * realtime service. The connection tests start the client's own hooks and steer the settings fetch
 * or the test clock, so that each stage of connecting can be observed by itself.
 */
#include <gtest/gtest.h>

#include "ChatDevBackendTestSupport.hpp"
#include "platform/graphics/Bitmap.hpp"

namespace talvik::testing {
namespace {

using ChatScreenDevBackendTest = ChatDevBackendTest;

TEST_F(ChatScreenDevBackendTest, ATextSentWithTheButtonReachesTheBackendOnceAndTheChatHoldsItOnce) {
  connect();
  Session::connectionState().send(ChatConnectionState::connected);
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  // A condition that is never true makes pump run for its full time; this is the file's way of
  // simply letting things happen for a while.
  pump([] { return false; }, 0.3);

  const std::string text = "Where is my order?";
  ASSERT_TRUE(ui::Simulator::type(*screen->composer(), text));
  ASSERT_TRUE(ui::Simulator::tap(*screen->submitButton()));
  // The first tap has already taken the text, so the second one must not send it again.
  ASSERT_TRUE(ui::Simulator::tap(*screen->submitButton())) << "a second tap at once";
  const auto held = [&] {
    long count = 0;
    for (const auto& message : Session::shared()->messages()) count += message->isFromUser && message->text == text;
    return count;
  };
  // Asks the backend afresh on each call, so a pump condition built on it sees new requests.
  const auto sent = [&] { return backend_->requests("message"); };
  ASSERT_TRUE(pump([&] { return !sent().empty(); }));
  // Gives a duplicate time to arrive; checking right after the first request could miss it.
  pump([] { return false; }, 0.5);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().front()["body"]["message"], text);
  EXPECT_EQ(sent().front()["status"], 200);
  EXPECT_EQ(screen->composer()->text(), "");
  EXPECT_EQ(held(), 1);

  // The backend's own copy, as the next fetch brings it, is the same message.
  auto latest = test::waitFor(ChatAPI::fetchLatestMessages("2000-01-01T00:00:00Z"));
  ASSERT_TRUE(latest.value);
  // The fetched copy has to be matched with the message the chat already shows for the user. Were
  // it treated as new, held() would give 2.
  TalvikChatClient::shared()->mergeLatestMessages(*latest.value);
  pump([] { return false; }, 0.5);
  EXPECT_EQ(held(), 1);
  EXPECT_EQ(backend_->requests("message").size(), 1u);
}

// The first text's answer is held at the backend while the user sends a second
// text, presses a button and picks a photo: the backend takes and stores them
// in that order.
TEST_F(ChatScreenDevBackendTest, TextsAPressAndAnUploadAreTakenAndStoredInTheOrderTheUserActed) {
  connect();
  Session::connectionState().send(ChatConnectionState::connected);
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  // Stored with publishing off, so the test brings the offer into the chat itself, by the fetch
  // and merge that follow.
  backend_->control(
      "POST", "chats/current/messages",
      nlohmann::json{{"text", "Shall we?"}, {"buttons", {{{"label", "Yes please"}}}}, {"publish", false}});
  auto latest = test::waitFor(ChatAPI::fetchLatestMessages("2000-01-01T00:00:00Z"));
  ASSERT_TRUE(latest.value);
  TalvikChatClient::shared()->mergeLatestMessages(*latest.value);
  std::shared_ptr<ChatMessage> offer;
  // The condition also keeps the message it finds, as the button press further down needs both the
  // message and its button.
  ASSERT_TRUE(pump([&] {
    for (const auto& held : Session::shared()->messages()) {
      if (!held->buttons.empty()) offer = held;
    }
    return offer != nullptr;
  }));
  // Holds just one answer, the one to "first", for 1.5 seconds. The other three actions follow at
  // steps of 0.1 seconds, so they are all made while that answer is outstanding, and sending them
  // without waiting their turn could let them overtake it.
  backend_->control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"delayMs", 1500}, {"count", 1}});

  auto presenter = screen->presenter();
  presenter->sendMessage("first");
  pump([] { return false; }, 0.1);
  presenter->sendMessage("second");
  pump([] { return false; }, 0.1);
  presenter->didTapButton(offer->buttons.front(), *offer);
  pump([] { return false; }, 0.1);
  auto photo = ui::Image::fromBitmap(ui::Bitmap::make(4, 4), 1, ui::ImageOrientation::up, "public.png");
  presenter->didSelectImage(photo->pngData(), "photo.png", FileFormat::png);

  // Reads the chat as the backend holds it and keeps the user's messages. An upload is shown by a
  // fixed marker, since it is told apart by its attachment ids and not by text.
  const auto storedUserMessages = [&] {
    std::vector<std::string> stored;
    const auto chat = backend_->control("GET", "chats/current");
    for (const auto& message : chat["messages"]) {
      if (message.value("sender", "") != "USER") continue;
      stored.push_back(message.contains("attachment_ids") ? "[attachment]" : message.value("message", ""));
    }
    return stored;
  };
  ASSERT_TRUE(pump([&] { return storedUserMessages().size() == 4; }, 15.0))
      << ::testing::PrintToString(storedUserMessages());
  EXPECT_EQ(storedUserMessages(), (std::vector<std::string>{"first", "second", "Yes please", "[attachment]"}));

  // The log is queried per endpoint, which loses the order between endpoints. The sequence number
  // restores it: pairs sort by their first member, so the arrivals end up in the order the backend
  // took them.
  std::vector<std::pair<int, std::string>> arrivals;
  for (const auto* endpoint :
       {"message", "button/click", "attachment/create", "storage", "attachment/uploads-complete"}) {
    for (const auto& request : backend_->requests(endpoint)) {
      // A body that is not a JSON object has no fields, and asking it for one would throw, so such
      // a request is listed by its endpoint alone.
      const auto text = request["body"].is_object() ? request["body"].value("message", "") : "";
      arrivals.emplace_back(request["seq"].get<int>(), std::string(endpoint) + (text.empty() ? "" : " " + text));
    }
  }
  std::sort(arrivals.begin(), arrivals.end());
  std::vector<std::string> order;
  for (const auto& arrival : arrivals) order.push_back(arrival.second);
  // The full list is compared, so a request sent twice fails here as surely as one out of order.
  EXPECT_EQ(order, (std::vector<std::string>{"message first", "message second", "button/click", "attachment/create",
                                             "storage", "attachment/uploads-complete"}));
}

TEST_F(ChatScreenDevBackendTest, RetryOnTheConnectionErrorBannerLoadsTheSettingsThenConnects) {
  startClient();  // the client's own REST hooks, not the fixture's fake chat
  // Marks the settings as missing, so that Retry has to fetch them before it may connect.
  Session::settingsLoaded().send(false);
  screen = ChatViewController::make();
  window->setRootViewController(ui::NavigationController::make(screen));
  Session::connectionState().send(ChatConnectionState::failed);
  pump([] { return false; }, 0.3);
  ASSERT_TRUE(screen->connectionErrorView()->shouldBeVisible());

  // The promise stays open, which freezes the retry between its two steps and lets the checks
  // below look at that moment.
  Promise<ConfigFetchResult> settings;
  configService->answer = settings;
  const int fetchesBefore = configService->fetches;
  ASSERT_TRUE(ui::Simulator::tap(*screen->connectionErrorView()->retryButton()));
  // Checked without pumping: the banner must give way to the loading view within the tap itself.
  EXPECT_FALSE(screen->connectionErrorView()->shouldBeVisible());
  EXPECT_FALSE(screen->loadingView()->isHidden());
  pump([] { return false; }, 0.5);
  EXPECT_EQ(configService->fetches, fetchesBefore + 1);
  EXPECT_TRUE(backend_->requests("connect").empty()) << "connecting waits for the settings";

  // Answers the held fetch, and connecting may go ahead. The single connect request counted below
  // shows that the retry did not connect twice.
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
  // The service fails at different stages: in the first case the socket upgrade is refused, in the
  // second the greeting after it is withheld. Each row also carries the setting that ends its
  // outage.
  const std::vector<Case> cases{
      {"upgrades refused", {{"refuseUpgradesMs", 600000}}, {{"refuseUpgradesMs", 0}}},
      {"never greeted", {{"delayEstablishedMs", -1}}, {{"delayEstablishedMs", 0}}},
  };
  const auto stateIs = [](ChatConnectionState state) { return TalvikChatClient::connectionState() == state; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new conversation each time: the last case's is kept across a start.
    TalvikChatClient::shared()->endChat(false);
    // Each case counts exactly one connect request, which needs a log without those of the case
    // before.
    backend_->reset(true);
    backend_->control("POST", "realtime", c.down);
    startClient();  // the client's own REST hooks, not the fixture's fake chat
    screen = ChatViewController::make();
    window->setRootViewController(ui::NavigationController::make(screen));
    // Outlives the case: on a failed assertion the connect may settle later.
    const auto failure = std::make_shared<std::optional<Error>>();
    TalvikChatClient::shared()->connectChat().whenRejected(platform::dispatch::Queue::main(),
                                                           [failure](const Error& error) { *failure = error; });
    // Waits for the socket before moving the clock, so the time advanced below counts against the
    // realtime wait and not against the REST request that precedes it.
    ASSERT_TRUE(pump([&] { return TalvikChatClient::shared()->pusherSocket() != nullptr; }));
    ASSERT_EQ(backend_->requests("connect").size(), 1u);

    // Moved by hand, so the timeout costs no real waiting; pump then lets the consequences run. At
    // half the limit the screen must still be loading, and the second half reaches the limit
    // exactly.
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
    // The failed attempt must let go of its socket, so that Retry starts with a new one.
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
