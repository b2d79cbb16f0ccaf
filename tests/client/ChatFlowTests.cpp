/*
 * Runs the whole client against a live dev backend: settings, authentication, connect, realtime
 * channel, messages, hand-over, push and the ways a chat can end. The fixture starts the client
 * and pumps the main loop, tests steer the backend through its control calls, and results are read
 * from the client's state, the log and the backend's record of requests. Answers arrive on other
 * threads and in no fixed order, so a test waits for a condition and then lets the loop run idle
 * before it counts. To place an event inside a running request, the backend is first told to delay
 * or refuse the answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogCapture.hpp"
#include "platform/system/LocalNotifier.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/FreshRunState.hpp"

using namespace talvik;

namespace {

// A host that starts the client against the dev backend, shows the chat
// headless and records the connection states it observes.
class ChatFlowTest : public ::testing::Test {
protected:
  // Takes the port from the backend, which is declared earlier and so is already built. Secrets go
  // to a store in memory, so no test finds what another one saved. The subscriber is told the
  // current state at once, so the recorded list begins before the client is started.
  ChatFlowTest() : config(backend.port()) {
    platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
    stateSubscription = TalvikChatClient::connectionStatePublisher().sink([this](const ChatConnectionState& value) {
      std::lock_guard lock(mutex);
      states.push_back(value);
    });
  }
  // The order matters. The subscription ends first, so the shutdown adds no states; then the main
  // loop runs what is still queued while the members that such work may use exist; the store is
  // given back last.
  ~ChatFlowTest() override {
    stateSubscription.cancel();
    TalvikRuntime::shutdown();
    platform::dispatch::MainLoop::shared().runUntilIdle();
    platform::SecureItemStore::setShared(nullptr);
  }

  // Pumps the main loop on the test's own thread, without which nothing sent to the main queue
  // would run. It returns false when 15 s pass without the condition, so the result has to be
  // checked.
  bool runUntil(const std::function<bool()>& done) {
    return platform::dispatch::MainLoop::shared().runUntil(done, 15.0);
  }

  // Ends the run and the backend's chats, as for a new test case.
  void startAfresh() {
    TalvikRuntime::shutdown();
    // The run's end took the resources directory with it.
    ResourceBundle::setDirectory(config.directory());
    // Runs what the old client left in the queue before the backend is reset, so that it happens
    // ahead of the next case.
    platform::dispatch::MainLoop::shared().runUntilIdle();
    backend.reset(true);
  }

  // start with a token callback that hands out dev-backend user tokens.
  void startAndConnect() {
    // Starting loads the settings but opens no conversation; showing the chat is what leads to the
    // connect. The callback counts its calls, and the counter is atomic because the token may be
    // asked for on another thread.
    TalvikChatClient::start("integration-bot", [this](const std::string&, Promise<std::string> token) {
      tokenRequests++;
      token.fulfill(backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>());
    });
    TalvikChatClient::displayChat();
    // An ASSERT leaves only the function it stands in, and only one that returns void, so this
    // helper reports its result through the test's failure state instead of a return value.
    ASSERT_TRUE(runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::connected; }));
  }

  // A message without text is listed as an empty string, so the result has as many entries as the
  // message list and keeps its order.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& message : Session::shared()->messages()) result.push_back(message->text.value_or(""));
    return result;
  }

  std::vector<ChatConnectionState> observedStates() {
    std::lock_guard lock(mutex);
    return states;
  }

  // Finds the text anywhere in a line, whatever the parameter is called. The log covers the whole
  // test, so a hit says that the line was written at some time, not that it was written since the
  // last step.
  bool logged(const std::string& start) const {
    for (const auto& line : log.messages()) {
      if (line.find(start) != std::string::npos) return true;
    }
    return false;
  }

  bool holdsText(const std::string& text) const {
    auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  // Runs the main loop until the promise settles; the rejection, if any.
  template <class T>
  std::optional<Error> settle(const Promise<T>& promise) {
    // Both handlers run on the main queue, which the wait below pumps on this same thread, so the
    // two locals need no lock. An empty result means fulfilled; a promise that never settles gives
    // an empty result too, but the expectation below marks the test as failed.
    bool settled = false;
    std::optional<Error> failure;
    auto main = platform::dispatch::Queue::main();
    promise.whenFulfilled(main, [&](const T&) { settled = true; });
    promise.whenRejected(main, [&](const Error& error) {
      failure = error;
      settled = true;
    });
    EXPECT_TRUE(runUntil([&] { return settled; }));
    return failure;
  }

  // Needs both a channel with callbacks and a live connection. The connection value is optional,
  // and comparing it with true counts an unknown state as not ready. Tests wait for this before
  // they drop the link, since a drop during the subscription would take another path.
  static bool realtimeReady() {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty() && TalvikChatClient::shared()->realtimeIsConnected() == true;
  }

  static bool stateIs(ChatConnectionState state) { return TalvikChatClient::connectionState() == state; }

  // The realtime channel retries at the first back-off step, and the watchdog after its period.
  bool runUntilRealtimeRetried(const std::function<bool()>& done) {
    // Allows for the slower of the two ways back: the watchdog's period and ten seconds on top for
    // connecting and subscribing. A shorter limit would fail tests in which the watchdog has to
    // step in.
    return platform::dispatch::MainLoop::shared().runUntil(done, PusherSocket::connectionTimeout + 10.0);
  }

  bool channelSubscribed() const {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty();
  }

  // The order of these members is part of the set-up. The fresh-run guard is built first and
  // destroyed last, around everything else; the backend precedes the configuration that needs its
  // port; the mutex and the list precede the subscription that uses them.
  talvik::testing::FreshRunState freshRun{TalvikRuntime::shutdown};
  test::DevBackend backend;
  test::BackendConfig config;
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
  std::mutex mutex;
  std::vector<ChatConnectionState> states;
  platform::reactive::AnyCancellable stateSubscription;
  std::atomic<int> tokenRequests{0};
};

TEST_F(ChatFlowTest, ConnectsAuthenticatesSubscribesAndMergesTheLatestMessages) {
  startAndConnect();

  // The value changes before its subscribers hear of it, possibly on another thread.
  EXPECT_TRUE(runUntil([&] { return observedStates().size() >= 4; }));
  // The first entry is the value at the time of subscribing, before the client was started. The
  // other three are changes in the order they were published.
  EXPECT_EQ(observedStates(),
            (std::vector<ChatConnectionState>{ChatConnectionState::none, ChatConnectionState::disconnected,
                                              ChatConnectionState::connecting, ChatConnectionState::connected}));
  EXPECT_TRUE(Session::settingsLoaded().value());
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  ASSERT_EQ(backend.requests("auth/chat").size(), 1u);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::authenticated);
  EXPECT_EQ(tokenRequests.load(), 1);
  EXPECT_EQ(Session::languageCode(), "en");
  ASSERT_TRUE(Session::chatToken());

  // The private channel of the chat token is subscribed and "latest" asked.
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::isSocketConnected(); }));
  ASSERT_TRUE(runUntil([&] { return !backend.requests("latest").empty(); }));
  auto realtime = backend.control("GET", "realtime");
  // The channel's name ends in the chat token, so finding it in the backend's view shows that this
  // chat was subscribed and not some other.
  EXPECT_NE(realtime.dump().find("private-chatbubble-" + *Session::chatToken()), std::string::npos);

  // A message kept for "latest" only is merged by the next fetch.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "from latest"}, {"publish", false}});
  TalvikChatClient::shared()->fetchLatestMessages();
  ASSERT_TRUE(runUntil([&] { return holdsText("from latest"); }));
}

TEST_F(ChatFlowTest, ChannelMessagesArriveInOrderOnceEvenWhenLatestRepeatsThem) {
  startAndConnect();
  ASSERT_TRUE(runUntil([&] { return !backend.requests("auth/pusher").empty(); }));
  ASSERT_TRUE(runUntil([] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty();
  }));

  for (auto text : {"one", "two", "three"}) {
    backend.control("POST", "chats/current/messages", nlohmann::json{{"text", text}});
  }
  ASSERT_TRUE(runUntil([&] { return holdsText("three"); }));
  // The same messages through "latest" again.
  TalvikChatClient::shared()->fetchLatestMessages();
  // This line is the sign that the answer to the fetch has been worked through. Without waiting
  // for it the list could be read before the repeated messages arrive, and the test would pass
  // without testing anything.
  ASSERT_TRUE(runUntil([&] { return logged("Skipped duplicate message: "); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();

  // The bot's greeting may land at any point; the three sent ones come once, in order.
  auto all = texts();
  std::vector<std::string> sent;
  for (const auto& text : all) {
    if (text == "one" || text == "two" || text == "three") sent.push_back(text);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"one", "two", "three"}));
  std::set<std::string> ids;
  for (const auto& message : Session::shared()->messages()) ids.insert(message->id());
  // A set drops repeated ids, so equal sizes mean that no id is listed twice, the greeting's
  // included.
  EXPECT_EQ(ids.size(), all.size());
}

TEST_F(ChatFlowTest, EndChatSendsUserLeftAndEmptiesTheListAndRestartOpensANewConversation) {
  startAndConnect();
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "before the end"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("before the end"); }));
  auto firstChat = Session::chatId();

  bool ended = false;
  TalvikChatClient::endChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { ended = true; });
  // Waits for both, because the promise and the entry in the backend's record are independent
  // signs and the checks below need each of them.
  ASSERT_TRUE(runUntil([&] { return ended && !backend.requests("user_left").empty(); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_TRUE(Session::shared()->messages().empty());
  EXPECT_FALSE(TalvikChatClient::shared()->pusherSocket());

  bool restarted = false;
  TalvikChatClient::shared()->restartChat().whenFulfilled(platform::dispatch::Queue::main(),
                                                          [&](const Void&) { restarted = true; });
  ASSERT_TRUE(runUntil([&] { return restarted; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  EXPECT_NE(Session::chatId(), firstChat);
  // One connect for the first chat and one for the restart. The token and the list belong to a
  // conversation, so the new one gets its own id and begins without the old text.
  EXPECT_EQ(backend.requests("connect").size(), 2u);
  EXPECT_FALSE(holdsText("before the end"));
  // The chat had ended already: nothing was left to leave, and nothing failed.
  EXPECT_EQ(backend.requests("user_left").size(), 1u);
  EXPECT_FALSE(logged("Failed to end chat"));

  // Restarting an open chat leaves it with its own token, once that has arrived.
  ASSERT_TRUE(runUntil([] { return Session::chatToken().has_value(); }));
  // Saved now, because the restart replaces it. The backend's second user_left entry is compared
  // with this value, which shows that the old chat was left and not the new one.
  const auto openToken = Session::chatToken();
  // The flag is still true from the first restart; without the reset the wait would end on the old
  // result.
  restarted = false;
  TalvikChatClient::shared()->restartChat().whenFulfilled(platform::dispatch::Queue::main(),
                                                          [&](const Void&) { restarted = true; });
  ASSERT_TRUE(runUntil([&] { return restarted && backend.requests("user_left").size() == 2u; }));
  ASSERT_TRUE(openToken);
  EXPECT_EQ(backend.requests("user_left").at(1).at("headers").at("talvik-chatbubble-token"), *openToken);
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, AChatShownAgainAfterItEndedLoadsTheSettingsAndOpensANewConversation) {
  startAndConnect();
  const auto firstChat = Session::chatId();
  TalvikChatClient::endChat();
  platform::dispatch::MainLoop::shared().runUntilIdle();
  // Ending a chat also marks the settings as not loaded. That is what makes the next display load
  // them again before it connects.
  ASSERT_FALSE(Session::settingsLoaded().value());

  // The same call that opened the first chat. No second start is needed, since the client outlives
  // the conversation.
  TalvikChatClient::displayChat();
  ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::connected); }));
  EXPECT_EQ(backend.requests("connect").size(), 2u);
  EXPECT_NE(Session::chatId(), firstChat);
  EXPECT_TRUE(Session::settingsLoaded().value());
}

TEST_F(ChatFlowTest, TakeoverEventsMoveTheHandoverStateAndTheTimersFollow) {
  startAndConnect();
  ASSERT_TRUE(runUntil([] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty();
  }));
  struct Step {
    const char* state;
    HandoverState expected;
    bool polling;
  };
  // Polling belongs to one state: it is off while a hand-over is requested, on once it has started
  // and off again when it has ended. The steps build on one another, so the last one shows that
  // the timer is stopped and not merely never started.
  for (auto step : {Step{"requested", HandoverState::requested, false}, Step{"started", HandoverState::started, true},
                    Step{"ended", HandoverState::ended, false}}) {
    SCOPED_TRACE(step.state);
    backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", step.state}});
    ASSERT_TRUE(runUntil([&] { return Session::handoverState().value().state == step.expected; }));
    // The state changes first and the timers follow from it on the main queue, so the loop has to
    // run before the timer is read.
    platform::dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(TalvikRuntime::current()->sessionState()->timerStatus().handoverPoll, step.polling);
  }
  // The regular fetch of messages does not depend on the hand-over and is still running after it.
  EXPECT_TRUE(TalvikRuntime::current()->sessionState()->timerStatus().messageFetch);
}

TEST_F(ChatFlowTest, FailedUserAuthenticationFailsTheConnectAndARetryAuthenticatesAgain) {
  // The refusal applies to one request. The first authentication meets it, and the retry at the
  // end of the test goes through without any change to the backend.
  backend.fail("auth/chat", 401);
  TalvikChatClient::start("integration-bot", [this](const std::string&, Promise<std::string> token) {
    token.fulfill(backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>());
  });
  // Connecting before the settings are there would wait for them. With the settings loaded, the
  // connect goes on to the authentication that is to fail.
  ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));
  auto client = TalvikChatClient::shared();
  bool rejected = false;
  client->connectChat().whenRejected(platform::dispatch::Queue::main(), [&](const Error&) { rejected = true; });
  ASSERT_TRUE(runUntil([&] { return rejected; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::failed);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::failed);

  bool connected = false;
  client->connectChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { connected = true; });
  ASSERT_TRUE(runUntil([&] { return connected; }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::authenticated);
  // One connect for two attempts: the first stopped at the refused authentication and never asked
  // for a conversation, which is why there are two authentications but a single connect.
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  EXPECT_EQ(backend.requests("auth/chat").size(), 2u);
}

TEST_F(ChatFlowTest, ASecondConnectWhileWaitingForSettingsSettlesTheFirstToo) {
  TalvikChatClient::start("integration-bot");
  auto client = TalvikChatClient::shared();
  // A precondition of the test: the loop has not run since the start, so both calls below find the
  // settings missing and have to wait for them.
  ASSERT_FALSE(Session::settingsLoaded().value());
  int settled = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    client->connectChat().whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { settled++; });
  }
  ASSERT_TRUE(runUntil([&] { return settled == 2; }));
  // Both promises are fulfilled by a single request. A caller whose connect is joined by a later
  // one is still answered, and the backend does not open two conversations.
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, ADroppedSocketReconnectsResubscribesAndRecoversMissedMessages) {
  startAndConnect();
  auto socketReady = [] {
    auto socket = TalvikChatClient::shared()->pusherSocket();
    return socket && !socket->channelCallbacks().empty() && TalvikChatClient::shared()->realtimeIsConnected() == true;
  };
  ASSERT_TRUE(runUntil(socketReady));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "before the drop"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("before the drop"); }));
  // The number of authorizations before the drop serves as the base for the counts below, so those
  // hold however many were needed to get this far.
  auto subscriptions = backend.requests("auth/pusher").size();

  // Cut without a close frame; the new socket's first authorization fails.
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "auth/pusher"}, {"status", 503}, {"count", 1}});
  backend.control("POST", "chats/current/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(runUntil([] { return TalvikChatClient::shared()->realtimeIsConnected() == false; }));
  ASSERT_TRUE(runUntil([] { return !TalvikChatClient::isSocketConnected(); }));
  // Written while the socket is down: only "latest" can bring it.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "missed"}});

  // Back at the first back-off step, well before the watchdog's period; not
  // reported connected until the retried subscription is confirmed.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
      [&] { return backend.requests("auth/pusher").size() > subscriptions; }, SocketService::reconnectDelay + 5.0));
  // The socket is open again at this point, but its authorization was refused. An open socket
  // without a confirmed channel must not be reported as connected, because no message could arrive
  // on it.
  EXPECT_FALSE(TalvikChatClient::isSocketConnected());
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return TalvikChatClient::isSocketConnected(); },
                                                              PusherSocket::subscribeRetryDelay + 5.0));
  const auto authorizations = backend.requests("auth/pusher");
  // Two more than before the drop: the refused one and its retry. With one at the start, the
  // record holds three, where index 1 is the 503 and index 2 the 200.
  ASSERT_EQ(authorizations.size(), subscriptions + 2);
  EXPECT_EQ(authorizations[subscriptions].at("status"), 503);
  EXPECT_EQ(authorizations[subscriptions + 1].at("status"), 200);
  ASSERT_TRUE(runUntil([&] { return holdsText("missed"); }));
  ASSERT_TRUE(runUntil(socketReady));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "after the drop"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("after the drop"); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();

  auto all = texts();
  // Each text is expected exactly once. The fetch after the reconnect may bring again what the
  // channel had already delivered, and the merge has to drop the repetition.
  for (auto text : {"before the drop", "missed", "after the drop"}) {
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string(text)), 1) << text;
  }
  // Still the first conversation: recovering the socket must not open a new one.
  EXPECT_EQ(backend.requests("connect").size(), 1u);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
}

}  // namespace

namespace {

bool isConnected() { return TalvikChatClient::connectionState() == ChatConnectionState::connected; }

TEST_F(ChatFlowTest, AHostTokenAboutToExpireIsRenewedOnceBeforeTheNextRequestGoesOut) {
  // The first token expires inside the client's 30 s margin, so it counts as
  // expired as soon as the chat is connected; the second lasts an hour.
  std::vector<std::string> issued;
  TalvikChatClient::start("integration-bot", [&](const std::string&, Promise<std::string> token) {
    // The old value of the counter decides: the first call gets a token of 20 s, any later one a
    // token of an hour. Against the margin of 30 s the first is treated as expired even though the
    // backend would still accept it.
    auto expiresIn = tokenRequests++ == 0 ? 20 : 3600;
    auto answer = backend.control("POST", "jwt", nlohmann::json{{"expiresIn", expiresIn}});
    {
      std::lock_guard lock(mutex);
      issued.push_back(answer["token"].get<std::string>());
    }
    token.fulfill(answer["token"].get<std::string>());
  });
  TalvikChatClient::displayChat();
  ASSERT_TRUE(runUntil(isConnected));

  // An empty result from settle means the message was sent, so the renewal happened on the way and
  // the caller saw no error.
  EXPECT_FALSE(settle(ChatAPI::sendMessage(UserMessage{"after the expiry"})));
  EXPECT_EQ(tokenRequests.load(), 2);
  auto authentications = backend.requests("auth/chat");
  ASSERT_EQ(authentications.size(), 2u);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(issued.size(), 2u);
    // Compares with the second token issued, so renewing means showing the backend the new token
    // and not sending the old one again.
    EXPECT_EQ(authentications[1]["headers"]["authorization"], "Bearer " + issued[1]);
  }
  auto sent = backend.requests("message");
  ASSERT_EQ(sent.size(), 1u);
  // The sequence numbers give the order in which the backend saw the requests. The message has to
  // come after the second authentication, or it would have gone out under the expired token.
  EXPECT_GT(sent[0]["seq"].get<int>(), authentications[1]["seq"].get<int>());

  // The renewed token is good for an hour: the next request goes straight out.
  EXPECT_FALSE(settle(ChatAPI::sendMessage(UserMessage{"later"})));
  EXPECT_EQ(tokenRequests.load(), 2);
  EXPECT_EQ(backend.requests("auth/chat").size(), 2u);
}

TEST_F(ChatFlowTest, ARefusedRequestAsksTheHostForANewTokenWithoutRepeatingTheRequest) {
  startAndConnect();
  backend.fail("message", 401);
  // The rejection carries the HTTP status, so the host can tell a refusal from a failed
  // connection. The error is checked for presence first, because a fulfilled promise would leave
  // nothing to look into.
  auto failure = settle(ChatAPI::sendMessage(UserMessage{"refused"}));
  ASSERT_TRUE(failure);
  auto error = failure->as<TalvikSDKError>();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->errorCase(), TalvikSDKError::Case::httpError);
  EXPECT_EQ(error->number(), 401);
  // One call for the connect and one caused by the 401. The message itself appears once at the
  // backend: a fresh token is fetched for later requests, while repeating this one is left to the
  // caller.
  EXPECT_EQ(tokenRequests.load(), 2);
  EXPECT_EQ(backend.requests("message").size(), 1u);
}

// A host's notifier: records what it is asked to show.
class RecordingNotifier : public platform::LocalNotifier {
public:
  void add(const platform::NotificationRequest& request, Completion completion) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(request);
    }
    // Called after the lock is released, so a completion that asks this notifier what was shown
    // does not block on the mutex. It reports no error.
    if (completion) completion(std::nullopt);
  }
  std::vector<platform::NotificationRequest> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<platform::NotificationRequest> shown_;
};

TEST_F(ChatFlowTest, APushOfTheChatIsDecryptedIntoALocalNotificationAndATamperedOneIsDropped) {
  auto notifier = std::make_shared<RecordingNotifier>();
  platform::LocalNotifier::setShared(notifier);
  // Set before the client connects, because connecting is what registers the device. The
  // registration in turn brings the key and the vector that decrypting a push depends on, and the
  // wait below is for those.
  TalvikChatClient::setAPNSDeviceToken(std::string("device-token"));
  startAndConnect();
  // Connecting registers the device, which hands out the key and vector.
  ASSERT_TRUE(
      runUntil([] { return KeychainService(std::string(KeychainService::encryptionIVKey)).read().has_value(); }));
  EXPECT_EQ(backend.requests("auth/notification_services").size(), 1u);

  auto push = [&](nlohmann::json body) { return backend.control("POST", "chats/current/push", body)["payload"]; };
  // A one-block title and a two-block body: the backend corrupts each length its own way.
  for (auto field : {"title", "body"}) {
    // The two tampered pushes go first and the intact one last, so the single notification shown
    // at the end also proves that a dropped push does not stop the next one.
    TalvikChatClient::notificationReceived(
        push({{"title", "tampered"}, {"body", "a tampered body of two blocks"}, {"tamper", field}}));
  }
  auto payload = push({{"title", "Alex"}, {"body", "Are you still there?"}});
  EXPECT_TRUE(TalvikChatClient::isTalvikNotification(payload));
  TalvikChatClient::notificationReceived(payload);

  auto decryptedChatIds = [&] {
    auto lines = log.messages();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("decrtyptedChatId: ") != std::string::npos; });
  };
  // All three pushes log their decrypted chat id, the tampered ones too, so a count of three means
  // that each has been looked at. Waiting for the shown notification alone could end before a
  // wrongly accepted one appears. The search text has to keep the log line's own spelling.
  ASSERT_TRUE(runUntil([&] { return decryptedChatIds() == 3 && !notifier->shown().empty(); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  auto shown = notifier->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Alex");
  EXPECT_EQ(shown[0].body, "Are you still there?");
  // The notifier is shared by the whole process and would otherwise stay in place for the tests
  // that follow.
  platform::LocalNotifier::setShared(nullptr);
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, DeletingTheChatEndsItWithoutUserLeftAndAFailedDeleteEndsNothing) {
  startAndConnect();
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "to be deleted"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("to be deleted"); }));
  auto client = TalvikChatClient::shared();

  backend.fail("privacy/delete", 500);
  // A true result is the rejection. The failed delete leaves the chat as it was, connected and
  // with its messages, so the user can try again.
  EXPECT_TRUE(settle(client->deleteChat()));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  EXPECT_TRUE(holdsText("to be deleted"));

  EXPECT_FALSE(settle(client->deleteChat()));
  // The list is emptied on a queue after the promise has settled. The wait ends as soon as the
  // list is empty and gives up after a second, and the expectation below decides.
  platform::dispatch::MainLoop::shared().runUntil([] { return Session::shared()->messages().empty(); }, 1.0);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_TRUE(Session::shared()->messages().empty());
  EXPECT_FALSE(client->pusherSocket());
  EXPECT_EQ(backend.requests("privacy/delete").size(), 2u);
  // Deleting replaces leaving. The chat is gone at the backend, so the end that follows on the
  // client does not announce it there as well. Both delete requests, the failed one and the
  // accepted one, were sent.
  EXPECT_TRUE(backend.requests("user_left").empty());
}

TEST_F(ChatFlowTest, LeavingTheQueueEndsTheHandoverWhileEndingItLeavesTheStateToTheBackend) {
  startAndConnect();
  ASSERT_TRUE(runUntil([&] { return channelSubscribed(); }));
  backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", "requested"}});
  ASSERT_TRUE(runUntil([] { return Session::handoverState().value().state == HandoverState::requested; }));
  auto client = TalvikChatClient::shared();
  // Accepted without ending the hand-over on the backend, so no takeover event follows.
  auto acceptWithoutEnding = [&] {
    // Answers the next cancel itself with status 200 and an empty object. The backend's own
    // handling would end the hand-over and publish an event, and the test could not tell the
    // client's change of state from the backend's.
    backend.control(
        "POST", "fail",
        nlohmann::json{{"endpoint", "handover_cancel"}, {"status", 200}, {"body", nlohmann::json::object()}});
  };

  backend.fail("handover_cancel", 500);
  EXPECT_TRUE(settle(client->leaveHandoverQueue()));
  // A refused request must not move the state: the user is still in the queue as far as the
  // backend knows.
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::requested);

  acceptWithoutEnding();
  EXPECT_FALSE(settle(client->endHandover()));
  // The request was accepted, yet the state stays at requested. Ending a hand-over waits for the
  // backend's event, whereas leaving the queue below sets the state to ended on its own.
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::requested);

  acceptWithoutEnding();
  EXPECT_FALSE(settle(client->leaveHandoverQueue()));
  EXPECT_EQ(Session::handoverState().value().state, HandoverState::ended);
  auto cancels = backend.requests("handover_cancel");
  // All three calls go to the same endpoint: the refused leave, the accepted end and the accepted
  // leave. Index 2 is the last of them.
  ASSERT_EQ(cancels.size(), 3u);
  EXPECT_EQ(cancels[2]["body"], (nlohmann::json{{"source", "end-user"}}));
}

TEST_F(ChatFlowTest, AnUploadedAttachmentComesBackAsAMessageOfItsOwn) {
  startAndConnect();
  ASSERT_TRUE(runUntil([&] { return channelSubscribed(); }));
  AttachmentRequest file{{'%', 'P', 'D', 'F', '-', '1', '.', '4'}, "report.pdf", FileFormat::pdf};
  auto upload = ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("temporary-message"));
  // Settled means the upload was accepted. The message with the file comes later through the
  // channel, which is why the channel had to be subscribed before the upload.
  EXPECT_FALSE(settle(upload));

  // Gives the first message that has an attachment, or a null pointer. The empty pointer is
  // written with its full type because both returns of the lambda must have the same type.
  auto withAttachment = [] {
    for (const auto& message : Session::shared()->messages()) {
      if (!message->attachments.empty()) return message;
    }
    return std::shared_ptr<ChatMessage>();
  };
  ASSERT_TRUE(runUntil([&] { return withAttachment() != nullptr; }));
  auto message = withAttachment();
  ASSERT_EQ(message->attachments.size(), 1u);
  EXPECT_EQ(message->attachments[0].name, "report.pdf");
  EXPECT_EQ(message->attachments[0].format, FileFormat::pdf);
  EXPECT_TRUE(logged("➡️ Event: message-attachments-updated"));
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, ALatestAnswerOfAnEndedConversationIsNotMergedIntoTheNextOne) {
  startAndConnect();
  // Connecting makes a fetch of its own. It has to be through before the delay is set, or it would
  // be the one held back and the fetch asked for below would be answered at once.
  ASSERT_TRUE(runUntil([&] { return !backend.requests("latest").empty(); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "of the old chat"}, {"publish", false}});
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "latest"}, {"delayMs", 500}});
  // The number of fetches so far. The one held back is recognised by the record being longer than
  // this and its last entry still having no status.
  auto asked = backend.requests("latest").size();
  TalvikChatClient::shared()->fetchLatestMessages();
  // Held by the backend: logged, not yet answered.
  ASSERT_TRUE(runUntil([&] {
    auto latest = backend.requests("latest");
    return latest.size() > asked && !latest.back().contains("status");
  }));
  // The chat ends while the answer is on its way. It arrives half a second after the request, and
  // the wait of 1.5 s below runs past that, so an answer merged by mistake would show in the list.
  EXPECT_FALSE(settle(TalvikChatClient::endChat()));

  // The held answer arrives after the end.
  platform::dispatch::MainLoop::shared().runUntil([] { return false; }, 1.5);
  EXPECT_FALSE(holdsText("of the old chat"));
  EXPECT_TRUE(Session::shared()->messages().empty());
}

}  // namespace

namespace {

// Where the first client is when the host starts again.
enum class FirstClientAt { waitingForSettings, connectHeld, connected };

TEST_F(ChatFlowTest, ASecondStartStopsTheClientItReplacesWhereverItIs) {
  struct Case {
    const char* name;
    FirstClientAt at;
    std::optional<nlohmann::json> held;  // the backend holds this answer
  };
  // The three places are before the settings, between the connect request and its answer, and with
  // an open socket. The first two use a delay of 800 ms, so the second start falls into the gap.
  const std::vector<Case> cases{
      {"waiting for settings", FirstClientAt::waitingForSettings,
       nlohmann::json{{"endpoint", "settings"}, {"delayMs", 800}}},
      {"connect held", FirstClientAt::connectHeld, nlohmann::json{{"endpoint", "connect"}, {"delayMs", 800}}},
      {"connected", FirstClientAt::connected, std::nullopt},
  };
  auto socketsAtBackend = [this] { return backend.control("GET", "realtime")["sockets"].size(); };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    startAfresh();
    if (testCase.held) backend.control("POST", "fail", *testCase.held);

    TalvikChatClient::start("integration-bot");
    // Held here, so that its late answers still find it.
    const auto first = TalvikChatClient::shared();
    std::optional<Promise<>> connect;
    switch (testCase.at) {
      case FirstClientAt::waitingForSettings:
        ASSERT_FALSE(Session::settingsLoaded().value());
        // The promise is kept to see how it ends. In the connected case there is none, because the
        // chat is opened by showing it and nothing is left waiting.
        connect = first->connectChat();
        break;
      case FirstClientAt::connectHeld:
        ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));
        connect = first->connectChat();
        ASSERT_TRUE(runUntil([&] { return !backend.requests("connect").empty(); }));
        break;
      case FirstClientAt::connected:
        TalvikChatClient::displayChat();
        ASSERT_TRUE(runUntil([&] { return isConnected() && socketsAtBackend() == 1; }));
        break;
    }
    // Taken just before the second start. Waiting for settings gives 0 here, so a client that went
    // on after being replaced would show as one connect too many.
    const auto connectsBefore = backend.requests("connect").size();

    TalvikChatClient::start("integration-bot");
    if (connect) {
      // The connect of the replaced client has to be rejected. Left unsettled, it would keep its
      // caller waiting for a client that no longer works.
      EXPECT_TRUE(settle(*connect).has_value());
    }
    // Long enough for a held answer to arrive.
    platform::dispatch::MainLoop::shared().runUntil([] { return false; }, 1.5);

    EXPECT_NE(TalvikChatClient::shared(), first);
    EXPECT_FALSE(first->pusherSocket());
    EXPECT_TRUE(runUntil([&] { return socketsAtBackend() == 0; }));
    // Neither client may send a connect after this point: the old one is stopped, and the new one
    // has only been started, not shown.
    EXPECT_EQ(backend.requests("connect").size(), connectsBefore);
    EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
    EXPECT_FALSE(TalvikChatClient::isSocketConnected());
    // The connected case is left out because its client had asked for its channel legitimately
    // before it was replaced. In the other two nothing got that far, so there may be no token and
    // no authorization.
    if (testCase.at != FirstClientAt::connected) {
      EXPECT_EQ(Session::chatToken(), std::nullopt);
      EXPECT_TRUE(backend.requests("auth/pusher").empty());
    }
  }
}

}  // namespace

namespace {

TEST_F(ChatFlowTest, ADroppedRealtimeChannelDisconnectsTheChatWhileMessagesKeepArrivingAndConnectsItWhenBack) {
  startAndConnect();
  ASSERT_TRUE(runUntil(realtimeReady));
  // Refused for longer than a fetch period, which outlasts the first back-off step.
  const double refused = SessionState::messageFetchInterval + 3.0;
  backend.control("POST", "realtime", nlohmann::json{{"refuseUpgradesMs", static_cast<int>(refused * 1000)}});
  backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});

  // The limit is the first back-off step: the loss has to be reported when the link drops, not
  // when the first attempt to get it back fails.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return stateIs(ChatConnectionState::disconnected); },
                                                              SocketService::reconnectDelay));
  EXPECT_TRUE(logged("Realtime connection lost: the chat is disconnected until it is back"));
  // Written while no socket can carry it: the regular fetch brings it within its period.
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "during the outage"}});
  // One period and a second for the request itself. The state checked next is still disconnected,
  // so the message came by the fetch and the fetch alone did not make the chat count as connected.
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([&] { return holdsText("during the outage"); },
                                                              SessionState::messageFetchInterval + 1.0));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_FALSE(TalvikChatClient::shared()->realtimeIsConnected().value_or(false));

  ASSERT_TRUE(runUntilRealtimeRetried([] { return stateIs(ChatConnectionState::connected); }));
  EXPECT_TRUE(logged("Realtime connection is back"));
  const auto seen = observedStates();
  // Checked before the last three entries are taken, because stepping back further than the list
  // is long is undefined.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<ChatConnectionState>(seen.end() - 3, seen.end()),
            (std::vector<ChatConnectionState>{ChatConnectionState::connected, ChatConnectionState::disconnected,
                                              ChatConnectionState::connected}));
  // The same chat goes on, and the fetch after the reconnect doubles nothing.
  ASSERT_TRUE(runUntil(realtimeReady));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "after the outage"}});
  ASSERT_TRUE(runUntil([&] { return holdsText("after the outage"); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  const auto all = texts();
  // The fetch during the outage brought the text, and the fetch after the reconnect may find it
  // again. One entry shows that the second was recognised.
  EXPECT_EQ(std::count(all.begin(), all.end(), "during the outage"), 1);
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

// A signed-in user's connected chat, holding the greeting, whose realtime
// link drops while each of `refusedOnce` answers 401 once.
class RefusedChannelTest : public ChatFlowTest {
protected:
  // An endpoint named n times answers 401 n times.
  void dropWhileRefusing(const std::vector<std::string>& refusals) {
    startAndConnect();
    ASSERT_TRUE(runUntil(realtimeReady));
    // Waits for the greeting, which arrives on its own time. If it came after the snapshot below,
    // the later comparison of the texts would fail although nothing was lost.
    ASSERT_TRUE(runUntil([] { return !Session::shared()->messages().empty(); }));
    platform::dispatch::MainLoop::shared().runUntilIdle();
    heldTexts = texts();
    chatToken = Session::chatToken();
    tokensBefore = tokenRequests.load();
    authenticationsBefore = backend.requests("auth/chat").size();
    std::map<std::string, int> counts;
    // Turns the list into one count per endpoint, since the backend takes the number of refusals
    // in one call. The list "auth/pusher", "auth/pusher", "auth/chat" becomes 2 and 1.
    for (const auto& endpoint : refusals) counts[endpoint]++;
    for (const auto& [endpoint, count] : counts) backend.fail(endpoint, 401, count);
    // The refusals are in place before the link is cut, so the first authorization after the
    // reconnect already meets them.
    backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});
    ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil(
        [] { return stateIs(ChatConnectionState::disconnected); }, SocketService::reconnectDelay));
  }

  // The chat did not end, and nothing of it was lost.
  void expectTheSameChat() {
    platform::dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(logged("The backend no longer knows this chat"));
    // The lists must be equal as a whole, so a lost text, a repeated one and a changed order all
    // fail. The token shows that it is still the same conversation and not a new one with the same
    // greeting.
    EXPECT_EQ(texts(), heldTexts);
    EXPECT_EQ(Session::chatToken(), chatToken);
  }

  // What the chat looked like before the link was cut. dropWhileRefusing fills these in, so they
  // mean nothing until it has run.
  std::vector<std::string> heldTexts;
  std::optional<std::string> chatToken;
  int tokensBefore = 0;
  std::size_t authenticationsBefore = 0;
};

TEST_F(RefusedChannelTest, OnceWith401RenewsTheUsersTokenAndTheSameChatGoesOn) {
  dropWhileRefusing({"auth/pusher"});
  // Waits for either outcome. If the chat ended by mistake, the wait stops there and the next line
  // names the wrong state, instead of the test running into its time limit.
  ASSERT_TRUE(runUntilRealtimeRetried(
      [] { return stateIs(ChatConnectionState::connected) || stateIs(ChatConnectionState::conversationEnded); }));

  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  expectTheSameChat();
  // The host was asked for a new token, and the backend was shown it.
  EXPECT_GT(tokenRequests.load(), tokensBefore);
  EXPECT_GT(backend.requests("auth/chat").size(), authenticationsBefore);
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "after the renewal"}});
  EXPECT_TRUE(runUntil([&] { return holdsText("after the renewal"); }));
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

TEST_F(RefusedChannelTest, With401WhenTheRenewedTokenIsRefusedTooKeepsTheChatAndAsksAgain) {
  dropWhileRefusing({"auth/pusher", "auth/chat"});
  // The refusals are met one after the other: the channel's 401 starts the renewal, and the
  // renewal's own 401 writes this line. The chat has to stay disconnected then, not ended, so that
  // the next attempt can bring it back.
  ASSERT_TRUE(runUntilRealtimeRetried([&] {
    return logged("The user's token could not be renewed") || stateIs(ChatConnectionState::conversationEnded);
  }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);

  // A renewal that failed once is not the end of the chat's live updates.
  ASSERT_TRUE(runUntilRealtimeRetried(
      [] { return stateIs(ChatConnectionState::connected) || stateIs(ChatConnectionState::conversationEnded); }));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  expectTheSameChat();
}

TEST_F(RefusedChannelTest, AfterAFailedRenewalTheNext401StillRenewsTheUsersToken) {
  // The order is channel refused, renewal refused, channel refused again, renewal accepted. The
  // second 401 must start a new renewal instead of being taken as proof that the chat is gone.
  dropWhileRefusing({"auth/pusher", "auth/pusher", "auth/chat"});
  ASSERT_TRUE(runUntilRealtimeRetried(
      [] { return stateIs(ChatConnectionState::connected) || stateIs(ChatConnectionState::conversationEnded); }));

  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  expectTheSameChat();
  // The refused renewal, then one the backend accepted: the user stays signed in.
  EXPECT_EQ(backend.requests("auth/chat").size(), authenticationsBefore + 2);
  EXPECT_EQ(TalvikChatClient::authState(), TalvikChatClient::AuthState::authenticated);
}

// The greeting of a connection, as the service sends it.
std::vector<std::uint8_t> greetingFrame(const std::string& socketId) {
  // The value of "data" is itself JSON written as a string, which is why its quotes are escaped.
  // The socket id is put in as it is, so it must not contain quotes or backslashes.
  const std::string text = R"({"event":"pusher:connection_established","data":"{\"socket_id\":\")" + socketId +
                           R"(\",\"activity_timeout\":120}"})";
  return {text.begin(), text.end()};
}

TEST_F(ChatFlowTest, AReplacedRealtimeSocketIsLetGoAndAGreetingItHadQueuedChangesNothing) {
  startAndConnect();
  ASSERT_TRUE(runUntil(realtimeReady));
  auto client = TalvikChatClient::shared();
  const auto firstSocket = client->pusherSocket();
  const auto firstChannel = "private-chatbubble-" + Session::chatToken().value_or("");
  // Read from the socket before it was let go, handled after.
  auto lateGreeting = [](const std::shared_ptr<PusherSocket>& socket) {
    // Hands the frame to the socket as if it had just been read, then runs the loop for a second
    // so that anything it sets off has time to show.
    socket->socket()->handleTextMessage(greetingFrame("999.999"));
    platform::dispatch::MainLoop::shared().runUntil([] { return false; }, 1.0);
  };
  auto authorizedChannels = [&] {
    std::vector<std::string> channels;
    for (const auto& request : backend.requests("auth/pusher")) {
      channels.push_back(request["body"]["channel_name"].get<std::string>());
    }
    return channels;
  };

  // The host retries while the channel is down: the connect opens a new socket.
  backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return stateIs(ChatConnectionState::disconnected); },
                                                              SocketService::reconnectDelay));
  // Connecting while the chat is disconnected succeeds through a new socket object and does not
  // wait for the old one's back-off. The client must then drop its subscriptions to the old one,
  // which the count of zero below shows.
  EXPECT_FALSE(settle(client->connectChat()));
  ASSERT_TRUE(runUntil(realtimeReady));
  const auto secondSocket = client->pusherSocket();
  ASSERT_NE(secondSocket, firstSocket);
  EXPECT_EQ(firstSocket->connectionEstablished.subscriberCount(), 0u);

  // The new socket is down and stays down: the old one's greeting marks nothing connected.
  backend.control("POST", "realtime", nlohmann::json{{"refuseUpgradesMs", 60000}});
  // With upgrades refused for a minute the second socket cannot come back during the check. If the
  // state turned to connected now, only the old socket's greeting could be the reason.
  backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return stateIs(ChatConnectionState::disconnected); },
                                                              SocketService::reconnectDelay));
  lateGreeting(firstSocket);
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::disconnected);
  EXPECT_FALSE(TalvikChatClient::isSocketConnected());
  // Accepts connections again, since the restart that follows needs one.
  backend.control("POST", "realtime", nlohmann::json{{"refuseUpgradesMs", 0}});

  // A new chat: the ended one's socket is let go, and its greeting subscribes nothing.
  EXPECT_FALSE(settle(client->restartChat()));
  ASSERT_TRUE(runUntil(realtimeReady));
  EXPECT_EQ(secondSocket->connectionEstablished.subscriberCount(), 0u);
  // The first chat's channel was asked for legitimately before, so the count below starts at this
  // position and covers only what the late greeting could have added.
  const auto authorizations = authorizedChannels().size();
  lateGreeting(secondSocket);
  const auto channels = authorizedChannels();
  EXPECT_EQ(std::count(channels.begin() + authorizations, channels.end(), firstChannel), 0);
  const auto subscribed = client->pusherSocket()->channelCallbacks();
  // One channel, and it belongs to the new token. A second entry would mean that the old socket
  // had put its chat's channel back.
  ASSERT_EQ(subscribed.size(), 1u);
  EXPECT_EQ(subscribed.begin()->first, "private-chatbubble-" + Session::chatToken().value_or(""));
}

// What the backend holds back from a connect while the chat ends or a restart
// replaces it.
enum class HeldFromTheConnect { settings, connectAnswer, greeting };

// A connect that the end of its chat or a restart overtakes fails, and what
// it still receives changes nothing: the state is what ended it or what the
// connect that replaced it reached, and only the chat that came next holds
// the token, the socket and the list.
TEST_F(ChatFlowTest, AConnectOvertakenByTheEndOrARestartFailsAndWhatItStillReceivesChangesNothing) {
  struct Case {
    const char* name;
    HeldFromTheConnect held;
    bool restart;
    ChatConnectionState after;
  };
  // Each held answer is overtaken by an end, and the first two by a restart as well. The expected
  // state is that of whatever came last: disconnected after an end, connected after a restart.
  const std::vector<Case> cases{
      {"the greeting, then the chat ended", HeldFromTheConnect::greeting, false, ChatConnectionState::disconnected},
      {"the greeting, then a restart", HeldFromTheConnect::greeting, true, ChatConnectionState::connected},
      {"the connect answer, then the chat ended", HeldFromTheConnect::connectAnswer, false,
       ChatConnectionState::disconnected},
      {"the connect answer, then a restart", HeldFromTheConnect::connectAnswer, true, ChatConnectionState::connected},
      {"the settings, then the chat ended", HeldFromTheConnect::settings, false, ChatConnectionState::disconnected},
  };
  // Long enough for a restart to connect before the held answer arrives.
  const int heldMs = 2000;
  // Looks at the first request to the endpoint, which is the held one. A restart sends a second
  // connect that may be answered earlier, and its status must not be mistaken for the arrival of
  // the held answer.
  const auto answered = [this](const std::string& endpoint) {
    const auto asked = backend.requests(endpoint);
    return !asked.empty() && asked.front().contains("status");
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    startAfresh();
    switch (testCase.held) {
      case HeldFromTheConnect::settings:
        backend.control("POST", "fail", nlohmann::json{{"endpoint", "settings"}, {"delayMs", heldMs}});
        break;
      case HeldFromTheConnect::connectAnswer:
        backend.control("POST", "fail", nlohmann::json{{"endpoint", "connect"}, {"delayMs", heldMs}});
        break;
      case HeldFromTheConnect::greeting:
        backend.control("POST", "realtime", nlohmann::json{{"delayEstablishedMs", -1}});
        break;
    }

    TalvikChatClient::start("integration-bot");
    // When the settings are what is held back, waiting for them here would use up the time in
    // which the chat is supposed to end.
    if (testCase.held != HeldFromTheConnect::settings) {
      ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));
    }
    const auto client = TalvikChatClient::shared();
    const auto connect = client->connectChat();
    // Waits until the connect has reached the point where it is held: the request is recorded or
    // the socket is open. Ending the chat earlier would test a connect that had not started yet.
    switch (testCase.held) {
      case HeldFromTheConnect::settings:
        ASSERT_TRUE(runUntil([&] { return !backend.requests("settings").empty(); }));
        break;
      case HeldFromTheConnect::connectAnswer:
        ASSERT_TRUE(runUntil([&] { return !backend.requests("connect").empty(); }));
        ASSERT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connecting);
        break;
      case HeldFromTheConnect::greeting:
        ASSERT_TRUE(runUntil([&] { return backend.control("GET", "realtime")["sockets"].size() == 1; }));
        ASSERT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connecting);
        break;
    }
    // The connect let go must not report a failure over what came next.
    std::mutex seenMutex;
    std::vector<ChatConnectionState> seen;
    // Skips the value a new subscriber is given at once, so the list holds only what is published
    // from here on. Values may come from other threads, hence the mutex.
    auto reader = Session::connectionState().publisher().dropFirst().sink([&](const ChatConnectionState& value) {
      std::lock_guard lock(seenMutex);
      seen.push_back(value);
    });

    if (testCase.restart) {
      // Lifts the hold on greetings first; otherwise the restarted chat would wait for its own
      // greeting as well and could not connect.
      backend.control("POST", "realtime", nlohmann::json{{"delayEstablishedMs", 0}});
      EXPECT_FALSE(settle(client->restartChat()));
    } else {
      EXPECT_FALSE(settle(TalvikChatClient::endChat()));
    }
    // The connect that was overtaken must be rejected, even though the restart in its place
    // succeeded.
    EXPECT_TRUE(settle(connect).has_value());
    if (testCase.held != HeldFromTheConnect::greeting) {
      // The held answer has to come in before anything is judged, since what it changes is the
      // point of the test. The greeting is left out here because it is not recorded as a request
      // with a status.
      ASSERT_TRUE(runUntil([&] {
        return answered(testCase.held == HeldFromTheConnect::connectAnswer ? "connect" : "settings");
      }));
      // Long enough for what the held answer would start to show.
      platform::dispatch::MainLoop::shared().runUntil([] { return false; }, 1.0);
    }
    platform::dispatch::MainLoop::shared().runUntilIdle();
    reader.cancel();
    EXPECT_EQ(TalvikChatClient::connectionState(), testCase.after);
    {
      std::lock_guard lock(seenMutex);
      // A rejected connect usually ends in the state failed. Here it has been replaced, and a
      // failed published late would cover the state of the chat that came next.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), ChatConnectionState::failed), 0);
    }

    std::vector<std::string> authorized;
    for (const auto& request : backend.requests("auth/pusher")) {
      authorized.push_back(request["body"]["channel_name"].get<std::string>());
    }
    if (!testCase.restart) {
      // After an end nothing may remain of the connect: no connection, token, socket,
      // authorization or message. The backend's list of sockets is waited for, because it learns
      // of the close a little later.
      EXPECT_FALSE(Session::hasConnection().value());
      EXPECT_EQ(Session::chatToken(), std::nullopt);
      EXPECT_FALSE(client->pusherSocket());
      EXPECT_TRUE(authorized.empty());
      EXPECT_TRUE(runUntil([&] { return backend.control("GET", "realtime")["sockets"].empty(); }));
      EXPECT_TRUE(Session::shared()->messages().empty());
      continue;
    }
    // The restarted chat's token, socket and list, and nothing of the chat the held answer opened.
    ASSERT_TRUE(Session::chatToken());
    const auto channel = "private-chatbubble-" + *Session::chatToken();
    ASSERT_TRUE(client->pusherSocket());
    const auto subscribed = client->pusherSocket()->channelCallbacks();
    ASSERT_EQ(subscribed.size(), 1u);
    EXPECT_EQ(subscribed.begin()->first, channel);
    // Builds a list of the same length that holds the right channel throughout, so this fails if
    // even one authorization was for another chat, however many there were.
    EXPECT_EQ(authorized, std::vector<std::string>(authorized.size(), channel));
    // Asks the backend for the chat by its token and takes its message ids as the expected list.
    // Ids and order must match in full, so a greeting from the overtaken chat would show as an
    // extra entry.
    const auto restarted = backend.control("GET", "chats/" + *Session::chatToken());
    std::vector<std::string> backendIds;
    for (const auto& message : restarted["messages"]) backendIds.push_back(message["id"].get<std::string>());
    ASSERT_FALSE(backendIds.empty());
    const auto listedIds = [] {
      std::vector<std::string> ids;
      for (const auto& message : Session::shared()->messages()) ids.push_back(message->id());
      return ids;
    };
    // Brings in what may have been written before the channel was subscribed, so the list can
    // become complete whichever way the messages came.
    client->fetchLatestMessages();
    EXPECT_TRUE(runUntil([&] { return listedIds() == backendIds; })) << ::testing::PrintToString(listedIds());
  }
}

// A host told of a connect's outcome on a worker may wait there for the main
// thread, while the main thread ends the chat: neither waits for the other.
TEST_F(ChatFlowTest, AHostThatWaitsForTheMainThreadWhileTheConnectsFailureIsToldDoesNotHangAnEnd) {
  startAfresh();
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "connect"}, {"status", 500}, {"count", 1}});
  TalvikChatClient::start("integration-bot");
  ASSERT_TRUE(runUntil([] { return Session::settingsLoaded().value(); }));

  std::atomic<bool> telling{false};
  std::atomic<bool> waitedForMain{false};
  auto reader = Session::connectionState().publisher().dropFirst().sink([&](const ChatConnectionState& value) {
    // The value must be told on a worker: on the main thread, waiting for the main queue would be
    // waiting for itself. Other states pass through untouched.
    if (value != ChatConnectionState::failed || platform::dispatch::MainLoop::isMainThread()) return;
    telling = true;
    // Keeps the callback busy long enough for the main thread to begin ending the chat. Then sync
    // blocks this worker until the main loop runs the empty task, so the end must not hold the
    // main thread until the callback returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::dispatch::Queue::main()->sync([] {});
    waitedForMain = true;
  });
  // A hang cannot fail an assertion: it ends the run instead.
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(doneMutex);
    // Returns true as soon as done is set, also if that happened before the wait began, because
    // the condition is tested first. After 30 s it returns false and the process is ended at once,
    // without running destructors that could block on the same hang.
    if (doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
    std::fprintf(stderr, "the end waited for the host, which waited for the main thread\n");
    std::_Exit(1);
  });

  const auto connect = TalvikChatClient::shared()->connectChat();
  // From here the worker is known to be inside the callback, so the end below overlaps with it.
  ASSERT_TRUE(runUntil([&] { return telling.load(); }));
  EXPECT_FALSE(settle(TalvikChatClient::endChat()));
  EXPECT_TRUE(settle(connect).has_value());
  // Shows that the worker was released as well: its task ran on the main loop and the callback
  // went on.
  EXPECT_TRUE(runUntil([&] { return waitedForMain.load(); }));
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneChanged.notify_all();
  // The thread uses the mutex, the condition variable and the flag by reference, so it has to
  // finish before these locals go out of scope.
  watchdog.join();
  reader.cancel();
}

std::vector<std::string> messageIds() {
  std::vector<std::string> ids;
  for (const auto& message : Session::shared()->messages()) ids.push_back(message->id());
  return ids;
}

TEST_F(ChatFlowTest, AChatTheRestartedBackendForgotEndsAndTheNextChatShowsAllItsOwnMessages) {
  startAndConnect();
  ASSERT_TRUE(runUntil(realtimeReady));
  // The greeting is part of what is compared later, so it has to be in the list before the ids and
  // texts are saved.
  ASSERT_TRUE(runUntil([] { return !Session::shared()->messages().empty(); }));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  const auto firstIds = messageIds();
  const auto firstTexts = texts();

  // Stopping closes the socket and loses the conversation. The client can tell the difference only
  // after the restart, when its channel is refused, so until then it is merely disconnected.
  backend.stop();
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return stateIs(ChatConnectionState::disconnected); },
                                                              SocketService::reconnectDelay));
  // What a send that failed meanwhile leaves: the user's message under its local id.
  Session::submit(MessageOperation::add(ChatMessage::fromUserText("sent while the backend was down")));
  backend.restart();

  ASSERT_TRUE(runUntilRealtimeRetried([] { return stateIs(ChatConnectionState::conversationEnded); }));
  EXPECT_TRUE(logged("The backend no longer knows this chat: the chat has ended"));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  // Everything the user had stays until the next chat starts.
  auto kept = firstTexts;
  // The list as it was, with the unsent text at its end. Ending because the backend forgot the
  // chat keeps the messages, unlike endChat, which empties the list; the token and the socket are
  // gone in both cases.
  kept.push_back("sent while the backend was down");
  EXPECT_EQ(texts(), kept);
  EXPECT_FALSE(Session::chatToken());
  EXPECT_FALSE(TalvikChatClient::shared()->pusherSocket());

  // The next chat starts from the settings the client holds.
  EXPECT_FALSE(settle(TalvikChatClient::shared()->restartChat()));
  EXPECT_EQ(TalvikChatClient::connectionState(), ChatConnectionState::connected);
  ASSERT_TRUE(runUntil([&] { return texts() == firstTexts; }));
  // The new backend counts its ids from the start again: the same ids, none of them taken.
  EXPECT_EQ(messageIds(), firstIds);
  // The client has connected twice, once before the backend was restarted and once after. The
  // record began again with the restart, so it shows the second alone.
  EXPECT_EQ(backend.requests("connect").size(), 1u);
}

TEST_F(ChatFlowTest, AnAnonymousChatTheRestartedBackendForgotEndsAfterAskingOnceMore) {
  // Started without a token callback, which makes the user anonymous; the missing auth/chat
  // requests at the end confirm it.
  TalvikChatClient::start("integration-bot");
  TalvikChatClient::displayChat();
  ASSERT_TRUE(runUntil([] { return stateIs(ChatConnectionState::connected); }));
  ASSERT_TRUE(runUntil(realtimeReady));

  backend.stop();
  ASSERT_TRUE(platform::dispatch::MainLoop::shared().runUntil([] { return stateIs(ChatConnectionState::disconnected); },
                                                              SocketService::reconnectDelay));
  backend.restart();

  // With no user token there is nothing to renew: the channel is asked once
  // more, and the chat ends instead of asking on and on.
  ASSERT_TRUE(runUntilRealtimeRetried([] { return stateIs(ChatConnectionState::conversationEnded); }));
  EXPECT_TRUE(logged("The backend no longer knows this chat: the chat has ended"));
  // Saved once the chat has ended. At least two requests show that the first refusal was not taken
  // as final, and the same number a second later shows that the asking has stopped.
  const auto asked = backend.requests("auth/pusher").size();
  EXPECT_GE(asked, 2u);
  platform::dispatch::MainLoop::shared().runUntil([] { return false; }, 1.0);
  EXPECT_EQ(backend.requests("auth/pusher").size(), asked);
  EXPECT_TRUE(backend.requests("auth/chat").empty());
}

}  // namespace
