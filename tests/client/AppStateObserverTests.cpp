/*
 * Drives the app's lifecycle and notification entry points against a started client and reads the
 * effects from the log stream, the message list and the callbacks. The first group covers the
 * return to the foreground, where the time spent away decides between a plain check of the channel
 * and a forced reconnection. Submitted messages and lifecycle events are handled later on queues,
 * so the clock has to run before results are read. Cases within one test share the log stream, so
 * it is cleared where lines are counted anew.
 */
#include "Talvik/client/AppLifecycle.hpp"
#include "Talvik/client/AppStateObserver.hpp"
#include "Talvik/client/NotificationDelegate.hpp"
#include "tests/client/ClientTestSupport.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

class AppStateObserverTest : public ClientTest {
protected:
  static constexpr const char* attempt = "Attempting to reconnect socket if needed...";
  static constexpr const char* forced = "Background duration exceeded threshold, forcing complete reconnection";

  // Counted in the log stream, which the level filter does not thin out.
  long streamedCount(const std::string& line) {
    // Works on a copy of the lines, so counting needs no lock while other threads go on logging. A
    // line must match as a whole, not in part.
    auto lines = streamedLines();
    return std::count(lines.begin(), lines.end(), line);
  }
  void clearStream() {
    std::lock_guard lock(streamMutex);
    streamed.clear();
  }
};

TEST_F(AppStateObserverTest, ForegroundChecksTheChannelAndForcesAReconnectOnlyAfterALongAbsence) {
  struct Case {
    const char* name;
    std::optional<double> background;  // seconds away; nothing: never in the background
    bool forces;
  };
  // The threshold itself does not force: 30.0 s away leads to the plain check, 30.5 s to the
  // forced reconnection. Without a stay in the background there is no time to compare, and the
  // channel is just checked.
  for (auto test : {Case{"never in the background", std::nullopt, false}, Case{"exactly the threshold", 30.0, false},
                    Case{"past the threshold", 30.5, true}}) {
    SCOPED_TRACE(test.name);
    startClient();
    auto observer = AppStateObserver::make();
    // Drops what starting the client and making the observer logged, as well as the lines of the
    // case before.
    clearStream();
    if (test.background) {
      AppLifecycle::applicationDidEnterBackground();
      clock.runUntilIdle();
      clock.advance(*test.background);
    }
    AppLifecycle::applicationWillEnterForeground();
    clock.runUntilIdle();
    EXPECT_EQ(streamedCount(forced), test.forces ? 1 : 0);
    // A forced reconnection waits half a second before it checks the channel.
    EXPECT_EQ(streamedCount(attempt), test.forces ? 0 : 1);
    // After a forced reconnection this is when the check takes place. In the other cases it has
    // been made already, and the count staying at 1 shows that it is not repeated.
    clock.advance(AppStateObserver::reconnectionDelay);
    EXPECT_EQ(streamedCount(attempt), 1);
  }
}

TEST_F(AppStateObserverTest, TheBackgroundDateIsKeptSoEveryLaterReturnForcesAgain) {
  startClient();
  auto observer = AppStateObserver::make();
  AppLifecycle::applicationDidEnterBackground();
  clock.runUntilIdle();
  clock.advance(31.0);
  // The app goes to the background once and returns twice. The second return comes after 31.5 s
  // measured from the same date, still above 30 s, so it forces a reconnection too.
  for (int entry = 0; entry < 2; ++entry) {
    AppLifecycle::applicationWillEnterForeground();
    clock.runUntilIdle();
    clock.advance(AppStateObserver::reconnectionDelay);
  }
  EXPECT_EQ(streamedCount(forced), 2);
  EXPECT_EQ(streamedCount(attempt), 2);
}

// The user-text rule of the "latest" merge: a user message with the words of
// a text written here is that text's copy while the text has no server id,
// however far apart the two were stamped; a message that has its server id
// is known by it, so another with the same words is another message.
TEST_F(AppStateObserverTest, ALatestUserCopyMeetsOnlyATextThatHasNoServerIdYet) {
  startClient();
  auto client = TalvikChatClient::shared();
  struct Case {
    const char* name;
    bool heldIsEcho;  // else a user message from the server
    double apart;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"a text waiting for its answer, 29.9 s", true, 29.9, {"SERVER"}},
      {"a text waiting for its answer, 30.0 s", true, 30.0, {"SERVER"}},
      {"a message from the server, 29.9 s", false, 29.9, {"HELD", "SERVER"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ChatMessage::Fields held;
    held.id = "HELD";
    held.text = "hello";
    held.sender = ChatMessageSender::user;
    held.isFromUser = true;
    held.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 50);
    // Copied before the original is moved into a message further down. The two differ in id and
    // date alone, so the words cannot tell them apart.
    ChatMessage::Fields server = held;
    server.id = "SERVER";
    server.createdAsDate =
        held.createdAsDate + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(test.apart));
    // Empties the list of the case before. Operations are applied in the order they are submitted,
    // so the held message comes after the clearing.
    Session::submit(MessageOperation::clearChat());
    Session::submit(test.heldIsEcho ? MessageOperation::addUserEcho(ChatMessage::make(std::move(held)))
                                    : MessageOperation::add(ChatMessage::make(std::move(held))));
    clock.advance(0.1);
    auto copy = ChatMessage::make(std::move(server));
    // The duplicate check does not catch the copy in any of the cases. Whether it takes the place
    // of the held text is decided when it is added: for an echo the id HELD gives way to SERVER,
    // for a server message both stay.
    EXPECT_FALSE(client->isDuplicate(copy));
    Session::submit(MessageOperation::add(copy));
    clock.advance(0.1);
    std::vector<std::string> listed;
    for (const auto& message : Session::shared()->messages()) listed.push_back(message->id());
    EXPECT_EQ(listed, test.ids);
  }
}

}  // namespace

namespace {

using Option = NotificationDelegate::PresentationOption;

class NotificationDelegateTest : public AppStateObserverTest {
protected:
  nlohmann::json payload{{"notification_source", "TALVIK"}, {"chat_id", "c"}, {"title", "t"}, {"body", "b"}};
};

TEST_F(NotificationDelegateTest, ForegroundNotificationsReachTheClientAndAreShownAsBannerWithSound) {
  struct Case {
    const char* name;
    bool started;
    bool forwarded;
  };
  for (auto test : {Case{"without a client", false, false}, Case{"with one", true, true}}) {
    SCOPED_TRACE(test.name);
    // Removes the client a previous case may have started, since the first case depends on there
    // being none.
    resetProcessState();
    if (test.started) startClient();
    std::vector<Option> options;
    TalvikChatClient::notificationDelegate()->willPresent(payload, [&](std::vector<Option> given) { options = given; });
    clock.runUntilIdle();
    // The delegate logs the notification with or without a client; the second line appears only
    // when a client is there to receive it. The presentation options are the same in both cases.
    EXPECT_EQ(streamedCount("Received notification: " + payload.dump()), 1);
    EXPECT_EQ(streamedCount("Talvik notification received: " + payload.dump()), test.forwarded ? 1 : 0);
    clearStream();
    EXPECT_EQ(options, (std::vector<Option>{Option::banner, Option::sound}));
  }
}

TEST_F(NotificationDelegateTest, AnOpenedNotificationFetchesTheLatestMessagesOnlyDuringAHandover) {
  startClient();
  Session::connectionState().send(ChatConnectionState::connected);
  for (auto state : {HandoverState::none, HandoverState::started}) {
    Session::handoverState().send(HandoverStatus{state, std::nullopt});
    bool completed = false;
    TalvikChatClient::notificationDelegate()->didReceive(payload, [&] { completed = true; });
    // No clock has run since the call, so the completion is called before didReceive returns and
    // does not wait for the fetch.
    EXPECT_TRUE(completed);
  }
  EXPECT_EQ(streamedCount("Clicked notification: " + payload.dump()), 2);
  auto lines = streamedLines();
  // Counts lines that begin with the text, which the fetch writes. Two opened notifications give
  // two click lines but one fetch, from the state started.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Last message date: ", 0) == 0; }),
            1);
}

}  // namespace
