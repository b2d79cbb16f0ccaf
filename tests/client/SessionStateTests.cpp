/*
 * Drives the session's connection and handover subjects on a hand-advanced clock and checks which
 * of three timers run: the handover poll, the regular fetch and the connection monitor. The
 * fixture starts a client, then attaches a fake in its place, so fetches and reconnects turn into
 * counters. A test sends a state, lets the queued work run, then advances the clock and reads the
 * counters or the timer status. The later tests use the same setup for stopping and restarting the
 * client, the device token, the reset and the log level.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.hpp"
#include "Talvik/core/KeychainService.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/TalvikUtils.hpp"

using namespace talvik;
using namespace talvik::testing;
using Timers = SessionState::TimerStatus;

namespace {

class SessionStateTest : public ClientTest {
protected:
  SessionStateTest() {
    LogUtils::setVerboseLogging(true);  // the timers log at debug level
    startClient();
    // Must follow startClient, because a start attaches its own client to this state; attached
    // last, the fake is the one the timers call.
    sessionState()->attachClient(client);
  }
  // The switch is set through a static call, so it would stay on for the tests that follow.
  ~SessionStateTest() override { LogUtils::setVerboseLogging(false); }

  // Returns after the observers have handled the state, so a test may check the timers at once. No
  // timer interval has to pass for that.
  void setState(ChatConnectionState state) {
    Session::connectionState().send(state);
    clock.runUntilIdle();
  }
  void setHandover(HandoverState state) {
    Session::handoverState().send(HandoverStatus{state, std::nullopt});
    clock.runUntilIdle();
  }

  // Initialised before the constructor body runs, which is why the constructor can already attach
  // it.
  std::shared_ptr<FakeSessionClient> client = std::make_shared<FakeSessionClient>();
};

TEST_F(SessionStateTest, TimersFollowConnectionAndHandoverStates) {
  struct Step {
    const char* what;
    // One of state and handover is set per step; the empty one leaves its subject as the steps
    // before left it.
    std::optional<ChatConnectionState> state;
    std::optional<HandoverState> handover;
    // In the order handover poll, message fetch, connection monitor.
    Timers expected;
  };
  using C = ChatConnectionState;
  using H = HandoverState;
  // The rows build on each other, so their order matters. The poll follows the handover alone, the
  // monitor follows connected alone, and the fetch needs connected without a started handover.
  // That is why failed in the ninth row stops the monitor but leaves the poll running.
  std::vector<Step> steps = {
      {"connecting starts nothing", C::connecting, {}, {false, false, false}},
      {"connected starts fetch and monitor", C::connected, {}, {false, true, true}},
      {"a started handover swaps the fetch for the poll", {}, H::started, {true, false, true}},
      {"its end while connected brings the fetch back", {}, H::ended, {false, true, true}},
      {"requested stops only the poll", {}, H::requested, {false, true, true}},
      {"disconnected stops fetch and monitor", C::disconnected, {}, {false, false, false}},
      {"a handover may start while disconnected", {}, H::started, {true, false, false}},
      {"connected while it runs: monitor but no fetch", C::connected, {}, {true, false, true}},
      {"failed keeps the poll", C::failed, {}, {true, false, false}},
      {"an end while not connected starts nothing", {}, H::ended, {false, false, false}},
  };
  for (auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.state) setState(*step.state);
    if (step.handover) setHandover(*step.handover);
    EXPECT_EQ(sessionState()->timerStatus(), step.expected);
  }
}

TEST_F(SessionStateTest, RegularFetchRunsEveryTenSecondsWhileConnected) {
  setState(ChatConnectionState::connected);
  clock.advance(9.9);
  EXPECT_EQ(client->fetches, 0);
  clock.advance(0.1);
  EXPECT_EQ(client->fetches, 1);
  setState(ChatConnectionState::connected);  // a second transition restarts, never doubles
  // Restarted at 10 s, the fetch fires at 20 s and 30 s, which makes 3 in all. A second timer
  // beside the first would have made it 5.
  clock.advance(20.0);
  EXPECT_EQ(client->fetches, 3);
  EXPECT_EQ(loggedCount("Performing regular message fetch"), 3);
}

TEST_F(SessionStateTest, FetchAndMonitorKeepRunningWhileAConnectedChatReconnectsAfterADrop) {
  Session::hasConnection().send(true);
  // With the channel reported down, a monitor check calls for a reconnect, so the reconnect
  // counter shows whether the monitor still runs.
  client->realtime = false;
  // Disconnected without a drop (a client started again over the held conversation): they stop.
  setState(ChatConnectionState::connected);
  setState(ChatConnectionState::disconnected);
  EXPECT_EQ(sessionState()->timerStatus(), (Timers{false, false, false}));

  setState(ChatConnectionState::connected);
  clock.advance(5.0);
  // Set before the state is sent, since this flag is what makes the same disconnected keep the
  // timers that it stopped above.
  sessionState()->reconnectingAfterDrop = true;
  setState(ChatConnectionState::disconnected);
  EXPECT_EQ(sessionState()->timerStatus(), (Timers{false, true, true}));
  clock.advance(5.0);
  // 5 s before the drop and 5 s after it add up to one interval. Had the drop restarted the fetch,
  // the count would still be 0.
  EXPECT_EQ(client->fetches, 1);
  // A retry of the connect meanwhile leaves them running too.
  setState(ChatConnectionState::connecting);
  clock.advance(15.0);
  // 25 s after connecting: fetches at 10 s and 20 s, and one monitor check at 20 s.
  EXPECT_EQ(client->fetches, 2);
  EXPECT_EQ(client->reconnects, 1);

  // The chat ended: nothing more is fetched.
  Session::hasConnection().send(false);
  // The test leaves reconnectingAfterDrop as it is, so the ended conversation is what stops the
  // timers here.
  setState(ChatConnectionState::disconnected);
  EXPECT_EQ(sessionState()->timerStatus(), (Timers{false, false, false}));
  clock.advance(20.0);
  EXPECT_EQ(client->fetches, 2);
  EXPECT_EQ(client->reconnects, 1);
}

TEST_F(SessionStateTest, HandoverPollFetchesEveryThreeAndAHalfSecondsUntilTheHandoverEnds) {
  setState(ChatConnectionState::connected);
  setHandover(HandoverState::started);
  clock.advance(7.0);
  // Polls at 3.5 s and 7.0 s. Poll and regular fetch share this counter, so the timer status tells
  // them apart.
  EXPECT_EQ(client->fetches, 2);
  EXPECT_FALSE(sessionState()->timerStatus().messageFetch);
  setHandover(HandoverState::ended);
  clock.advance(9.0);
  // The regular fetch starts a full interval of its own when the handover ends: nothing after 9 s,
  // one fetch after 10 s.
  EXPECT_EQ(client->fetches, 2);
  clock.advance(1.0);
  EXPECT_EQ(client->fetches, 3);  // the regular fetch took over
}

TEST_F(SessionStateTest, ConnectionMonitorChecksTheRealtimeChannelEveryTwentySeconds) {
  struct Case {
    std::optional<bool> realtime;
    std::string line;
    int reconnects;
  };
  std::vector<Case> cases = {
      {true, "Connection monitor verified socket is connected", 0},
      {false, "Connection monitor detected disconnected socket. Attempting to reconnect...", 1},
      {std::nullopt, "Connection monitor detected missing socket. Attempting to reconnect...", 1},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.line);
    // One fake serves all three cases, so its counter goes back to zero for each.
    client->reconnects = 0;
    client->realtime = testCase.realtime;
    setState(ChatConnectionState::connected);
    // Cleared after the state change, so the search below sees just what the monitor check writes.
    log.clear();
    clock.advance(19.9);
    EXPECT_EQ(client->reconnects, 0);
    clock.advance(0.1);
    EXPECT_EQ(client->reconnects, testCase.reconnects);
    EXPECT_TRUE(logged(testCase.line));
  }
}

// A stopped client's conversation is over for its timers too, whether it was
// connected or bringing a dropped channel back: nothing wakes for it any more.
TEST_F(SessionStateTest, StoppingTheClientStopsTheFetchAndTheMonitor) {
  struct Case {
    const char* name;
    bool afterDrop;
  };
  for (const auto& testCase : {Case{"connected", false}, Case{"reconnecting after a drop", true}}) {
    SCOPED_TRACE(testCase.name);
    // The case before stopped its client, so each case starts a new one and attaches the fake
    // again after it.
    startClient();
    sessionState()->attachClient(client);
    Session::hasConnection().send(true);
    client->realtime = false;
    setState(ChatConnectionState::connected);
    if (testCase.afterDrop) {
      sessionState()->reconnectingAfterDrop = true;
      setState(ChatConnectionState::disconnected);
    }
    ASSERT_EQ(sessionState()->timerStatus(), (Timers{false, true, true}));
    client->fetches = 0;
    client->reconnects = 0;

    TalvikChatClient::shared()->stop();
    EXPECT_EQ(sessionState()->timerStatus(), (Timers{false, false, false}));
    // Three monitor intervals are 60 s, room for three checks and six regular fetches if either
    // timer had survived the stop.
    clock.advance(SessionState::connectionMonitorInterval * 3);
    EXPECT_EQ(client->fetches, 0);
    EXPECT_EQ(client->reconnects, 0);
  }
}

// The session state outlives the client, so every start attaches to the same
// state: a change must still be handled once, not once per start so far.
TEST_F(SessionStateTest, EachStartLeavesOneSetOfObservers) {
  // With the fixture's own start this makes three, so observers left behind by earlier starts
  // would log the line up to three times.
  startClient();
  startClient();
  setState(ChatConnectionState::connecting);
  EXPECT_EQ(loggedCount("Connection state → connecting"), 1);
}

// Stands in for the push service: it notes the token and answers at once with fixed secrets. Both
// methods take the mutex, and uploaded returns a copy, so a test compares a list that a later
// registration cannot change.
class RecordingRegistrar : public NotificationRegistrar {
public:
  Promise<PushEncryptionSecrets> registerNotificationService(const std::string& deviceToken) override {
    std::lock_guard lock(mutex);
    tokens.push_back(deviceToken);
    return Promise<PushEncryptionSecrets>::fulfilled(PushEncryptionSecrets{"a2V5", "aXY="});
  }
  std::vector<std::string> uploaded() {
    std::lock_guard lock(mutex);
    return tokens;
  }
  std::mutex mutex;
  std::vector<std::string> tokens;
};

TEST_F(SessionStateTest, DeviceTokenIsSavedAndUploadedOnEveryConnection) {
  auto registrar = std::make_shared<RecordingRegistrar>();
  TalvikUtils::setNotificationRegistrar(registrar);
  // Two hex digits per byte, with the leading zero kept: 0x0a, 0xff, 0x10 become "0aff10".
  TalvikChatClient::setAPNSDeviceToken(std::vector<std::uint8_t>{0x0a, 0xff, 0x10});
  clock.runUntilIdle();
  EXPECT_EQ(store->read(KeychainService::apnsTokenKey), std::nullopt);  // not before connected
  setState(ChatConnectionState::connected);
  EXPECT_EQ(store->read(KeychainService::apnsTokenKey), "0aff10");
  EXPECT_EQ(registrar->uploaded(), std::vector<std::string>{"0aff10"});

  // The text overload stores the token as given, and while connected it is saved without waiting
  // for another connection.
  TalvikChatClient::setAPNSDeviceToken(std::string("while-connected"));
  clock.runUntilIdle();
  EXPECT_EQ(store->read(KeychainService::apnsTokenKey), "while-connected");
  // The upload runs once per chat: after the first it is not repeated.
  EXPECT_EQ(registrar->uploaded(), std::vector<std::string>{"0aff10"});
  // The registrar was set through a static call and would otherwise serve later tests too.
  TalvikUtils::setNotificationRegistrar(nullptr);
}

TEST_F(SessionStateTest, ResetClearsTheConversationAndKeepsWhatSurvivesIt) {
  // What the reset should clear is first given another value; settingsLoaded and isStarted are
  // already true from the fixture's start.
  setState(ChatConnectionState::connected);
  setHandover(HandoverState::started);
  Session::setChatToken("token");
  Session::setChatId("chat");
  Session::setLanguageCode("de");
  Session::isChatDisplayed().send(true);
  Session::supportsAttachments().send(true);
  Session::hasConnection().send(true);
  Session::connectedToPusher().send(true);
  Session::submit(MessageOperation::add(message("a", 1)));
  // Still waiting its turn when the reset comes. The list at the end holds "a" alone: the reset
  // drops waiting operations but leaves shown messages in place.
  Session::submit(MessageOperation::add(message("never", 2)));
  clock.runUntilIdle();

  Session::reset();
  clock.advance(0.05);
  EXPECT_EQ(Session::chatToken(), std::nullopt);
  EXPECT_EQ(Session::chatId(), std::nullopt);
  EXPECT_EQ(Session::handoverState().value(), HandoverStatus{});
  for (auto flag : {Session::supportsAttachments(), Session::settingsLoaded(), Session::hasConnection(),
                    Session::connectedToPusher(), Session::isStarted()}) {
    EXPECT_FALSE(flag.value());
  }
  EXPECT_TRUE(Session::isChatDisplayed().value());
  EXPECT_EQ(Session::languageCode(), "de");
  EXPECT_EQ(Session::connectionState().value(), ChatConnectionState::connected);
  // All timers are off although the connection state still reads connected, so after a reset one
  // cannot be told from the other.
  EXPECT_EQ(sessionState()->timerStatus(), (Timers{false, false, false}));
  EXPECT_EQ(ids(Session::shared()->messages()), (std::vector<std::string>{"a"}));
}

// Each call logs the level it sets, and the last one leaves verbose logging off.
TEST_F(SessionStateTest, LogLevelLineFollowsTheVerboseSwitch) {
  TalvikChatClient::setVerboseLogging(true);
  TalvikChatClient::setVerboseLogging(false);
  EXPECT_TRUE(logged("Log level: debug"));
  EXPECT_TRUE(logged("Log level: info"));
}

}  // namespace
