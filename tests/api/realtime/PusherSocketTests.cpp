/*
 * Checks PusherSocket without a network: how it decodes channel frames, and how it connects,
 * subscribes, retries and closes. A fake socket plays the service, with tests feeding it
 * connection events and frames and then reading the frames written to its engine. Authorization is
 * answered by a function in the fixture, which records the calls and refuses certain channel
 * names. Back-off, watchdog and queued work advance with a virtual clock, so tests run it after
 * feeding an event and before checking what observers saw; results that come from other threads
 * are awaited with waitUntil.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "Talvik/api/PusherConnectionStatus.hpp"
#include "Talvik/api/PusherSocket.hpp"
#include "Talvik/api/PusherSocketUtils.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "json/JSONSerialization.hpp"
#include "platform/dispatch/Clock.hpp"
#include "tests/api/realtime/RealtimeSupport.hpp"

namespace talvik::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using websocket::WebSocketEvent;
using CDT = CustomDecodableType;

// The data member is JSON text inside a string, hence the escaped quotes. Tests that reconnect
// pass a different id for the second connection, so the recorded authorizations show which
// connection asked.
std::string establishedAs(const std::string& socketId) {
  return R"({"event":"pusher:connection_established","data":"{\"socket_id\":\")" + socketId +
         R"(\",\"activity_timeout\":120}"})";
}
const std::string established = establishedAs("123.456");
// The service's confirmation for one channel. Until it is fed in, a channel whose subscribe was
// sent does not count as subscribed.
std::string succeeded(const std::string& channel) {
  return R"({"event":"pusher_internal:subscription_succeeded","channel":")" + channel + R"(","data":"{}"})";
}
const char* const timeoutLine = "Connection timeout after 15 seconds. Forcing reconnect.";

// Names come in the container's own iteration order, and several tests compare them with
// ElementsAre, so they depend on that order.
std::vector<std::string> keys(const PusherSocket::ChannelHandlers& handlers) {
  std::vector<std::string> names;
  for (const auto& [name, handler] : handlers) names.push_back(name);
  return names;
}

// Holds a PusherSocket wired to a fake service and a scripted authorizer. Nothing is open after
// construction: a test calls forceReconnect(), then establish() or its single steps.
class PusherSocketTest : public ::testing::Test {
protected:
  PusherSocketTest() {
    // No endpoint is configured, and the connected flag is lowered because it is reached through a
    // static accessor and may still be up from an earlier test.
    config.write(realtimeConfig(std::nullopt));
    PusherConnectionStatus::connectedToPusher().send(false);
    pusher = PusherSocket::make(socket.service, [this](const std::string& socketId, const std::string& channel) {
      // The authorizer can be called from a thread other than the test's, so the lock covers both
      // the list and the countdown of failures.
      std::lock_guard lock(authorizationsMutex);
      authorizations.push_back(socketId + " " + channel);
      if (channel == "private-refused") return Promise<std::string>::rejected(TalvikSDKError::httpError(403));
      // Unlike the lasting 403 above, this 503 passes: with two failures to give, calls one and
      // two are rejected and the third gets a signature.
      if (channel == "private-flaky" && flakyFailures > 0) {
        --flakyFailures;
        return Promise<std::string>::rejected(TalvikSDKError::httpError(503));
      }
      return Promise<std::string>::fulfilled("key:sig-" + channel);
    });
  }

  // Opens the socket, greets it, then runs queued work, so that the established state and its
  // observers are up to date on return. A forceReconnect() must come first.
  void establish() {
    socket.connected();
    socket.receiveText(established);
    clock.runUntilIdle();
  }

  std::vector<FakeEngine::Write> framesOf(const std::string& event) const {
    std::vector<FakeEngine::Write> found;
    for (const auto& write : socket.engine->writes()) {
      // Matches the serialized text, which has no space after the colon. The frames of the whole
      // test are searched, earlier connections included.
      if (write.payload.find("\"event\":\"" + event + "\"") != std::string::npos) found.push_back(write);
    }
    return found;
  }

  // The authorizer given to pusher uses the mutex, the list and the failure count through this
  // fixture. They are declared before it and so are destroyed after it.
  ConfigFixture config;
  platform::dispatch::VirtualClock clock;
  RealtimeLogs logs;
  FakeSocket socket;
  std::mutex authorizationsMutex;
  std::vector<std::string> authorizations;
  int flakyFailures = 2;
  std::shared_ptr<PusherSocket> pusher;

  std::size_t authorizationCount() {
    std::lock_guard lock(authorizationsMutex);
    return authorizations.size();
  }
  // The subscribe requests sent so far, as "socket channel" pairs of the authorization they carry.
  std::size_t subscribesFor(const std::string& channel) const {
    // Counts across connections: a channel subscribed once and then again after a reconnect gives
    // 2. The find() comparison adds 1 for a match and 0 otherwise.
    std::size_t n = 0;
    for (const auto& write : framesOf("pusher:subscribe"))
      n += write.payload.find("\"channel\":\"" + channel + "\"") != std::string::npos;
    return n;
  }
};

TEST_F(PusherSocketTest, ChannelFramesReachTheChannelsHandlerWithDecodedData) {
  struct Case {
    const char* frame;
    std::optional<CDT::Dictionary> data;  // nothing: the handler is not called
  };
  // An empty dictionary means the handler is called but gets no members, which is a different
  // outcome from no call at all.
  const CDT::Dictionary empty;
  // Data may be an object or text holding one. Text holding an array of objects is wrapped, so
  // "[{a:1}]" arrives as one member named "data"; a single element that is not an object, or an
  // array not held in text, gives an empty dictionary instead. Data that cannot be used does not
  // stop the event, but a missing event name, a missing channel or a malformed frame does.
  const Case cases[] = {
      {R"({"event":"message","channel":"c","data":"{\"id\":\"a\",\"n\":2}"})",
       CDT::Dictionary{{"id", CDT::string("a")}, {"n", CDT::int_(2)}}},
      {R"({"event":"message","channel":"c","data":{"x":1.5,"b":true,"z":null,"l":[1,"s"]}})",
       CDT::Dictionary{{"x", CDT::double_(1.5)},
                       {"b", CDT::bool_(true)},
                       {"z", CDT::null()},
                       {"l", CDT::array({CDT::int_(1), CDT::string("s")})}}},
      {R"({"event":"message","channel":"c","data":"[{\"a\":1}]"})",
       CDT::Dictionary{{"data", CDT::array({CDT::dictionary({{"a", CDT::int_(1)}})})}}},
      {R"({"event":"message","channel":"c","data":"[{\"a\":1},2]"})", empty},
      {R"({"event":"message","channel":"c","data":[{"a":1}]})", empty},
      {R"({"event":"message","channel":"c","data":5})", empty},
      {R"({"event":"message","channel":"c","data":"not json"})", empty},
      {R"({"event":"message","channel":"c","data":"\"text\""})", empty},
      {R"({"event":"message","channel":"c"})", empty},
      {R"({"event":"pusher_internal:subscription_succeeded","channel":"c","data":"{}"})", empty},
      {R"({"event":"message","data":"{}"})", std::nullopt},
      {R"({"event":"message","channel":"elsewhere","data":"{}"})", std::nullopt},
      {R"({"channel":"c","data":"{}"})", std::nullopt},
      {R"(["message"])", std::nullopt},
      // Frames whose members are all texts are read by a scan that must agree with the full reader.
      {R"({"event":"message","channel":"c","data":"{\"t\":\"a\\\"b\\\\c\\/d\\n\"}"})",
       CDT::Dictionary{{"t", CDT::string("a\"b\\c/d\n")}}},
      {R"({"event":"message","channel":"c","data":"{\"t\":\"\u00e9\"}"})",
       CDT::Dictionary{{"t", CDT::string("\xc3\xa9")}}},
      {"{\"event\":\"message\",\"channel\":\"c\",\"data\":\"{\\\"t\\\":\\\"\xc3\xa9\\\"}\"}",
       CDT::Dictionary{{"t", CDT::string("\xc3\xa9")}}},
      {R"({"event":"message","channel":"x","channel":"c","data":"{\"a\":1}","data":"{\"n\":2}"})",
       CDT::Dictionary{{"n", CDT::int_(2)}}},
      {" { \"event\" : \"message\" ,\n\"user_id\":\"u\", \"channel\" : \"c\" , \"data\" : \"{}\" }\r\n", empty},
      {R"({"event":"message","channel":"c"} x)", std::nullopt},
      {R"({"event":"message","channel":"c",})", std::nullopt},
      {"{\"event\":\"message\",\"channel\":\"c\",\"data\":\"\t\"}", std::nullopt},
      {"{\"event\":\"message\",\"channel\":\"c\",\"data\":\"\xed\xa0\x80\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<PusherSocket::ChannelEvent> received;
    // Registered again for each case, because the handler refers to a variable that lives for one
    // turn of the loop.
    pusher->setChannelCallback("c", [&](const PusherSocket::ChannelEvent& event) { received = event; });
    pusher->handleChannelMessage(websocket::toData(c.frame));
    if (!c.data) {
      EXPECT_FALSE(received) << c.frame;
      continue;
    }
    ASSERT_TRUE(received) << c.frame;
    EXPECT_EQ(received->channel, "c");
    EXPECT_EQ(received->data, c.data) << c.frame;
  }
  // A stored entry that holds no handler is passed over.
  pusher->setChannelCallback("c", nullptr);
  // There is nothing to expect afterwards: the check is that the call returns without invoking the
  // empty handler.
  pusher->handleChannelMessage(websocket::toData(R"({"event":"message","channel":"c"})"));
}

TEST_F(PusherSocketTest, FramesTheReaderRefusesReachNoHandlerAndRefusedDataTextsGiveNoMembers) {
  std::optional<PusherSocket::ChannelEvent> received;
  pusher->setChannelCallback("c", [&](const PusherSocket::ChannelEvent& event) { received = event; });
  // Clears the last result first, so what comes back belongs to this frame alone. The outer
  // variable keeps the same event for the closer checks below.
  const auto deliver = [&](const std::string& frame) {
    received.reset();
    pusher->handleChannelMessage(websocket::toData(frame));
    return received;
  };
  // 600 levels is past the limit that the JsonReader tests pin down, where 512 nested arrays are
  // read and 513 are refused.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // An error in a member the handler would not see, such as "n" or "s", still refuses the whole
  // frame. With "event" given twice the last value counts, so the null replaces a good name.
  const std::string refused[] = {
      R"({"event":"message","channel":"c","data":"{}",})",
      R"({"event":"message","channel":"c"} {})",
      R"({"event":5,"channel":"c","data":"{}"})",
      R"({"event":"message","channel":["c"],"data":"{}"})",
      R"({"event":"message","event":null,"channel":"c"})",
      R"({"event":"message","channel":"c","n":1e999})",
      R"({"event":"message","channel":"c","deep":)" + deep + "}",
      "{\"event\":\"message\",\"channel\":\"c\",\"s\":\"\xff\"}",
      R"("message")",
      "",
  };
  for (const auto& frame : refused) EXPECT_FALSE(deliver(frame)) << frame;

  // Every cut of a good frame short of its end is refused.
  const std::string whole = R"({"event":"message","channel":"c","data":"{\"id\":\"a\",\"l\":[1,{\"k\":true}]}"})";
  // Covers lengths from zero to one short of the whole. The full frame is delivered afterwards to
  // show that only the cut caused the refusals.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    EXPECT_FALSE(deliver(whole.substr(0, length))) << whole.substr(0, length);
  }
  ASSERT_TRUE(deliver(whole));
  EXPECT_EQ(received->data,
            (CDT::Dictionary{{"id", CDT::string("a")},
                             {"l", CDT::array({CDT::int_(1), CDT::dictionary({{"k", CDT::bool_(true)}})})}}));

  // A data text the reader refuses, or one cut short, leaves the frame with no members.
  const std::string emptyData[] = {
      R"({"event":"message","channel":"c","data":"{\"id\":\"a\""})",
      R"({"event":"message","channel":"c","data":"{\"n\":1e999}"})",
      R"({"event":"message","channel":"c","data":")" + deep + R"("})",
      R"({"event":"message","channel":"c","data":{"id":"a"},"data":7})",
  };
  // The handler is still called here, since the frame itself is well formed. In the last case the
  // later 7 replaces a usable object, so no members remain.
  for (const auto& frame : emptyData) {
    ASSERT_TRUE(deliver(frame)) << frame;
    EXPECT_TRUE(received->data->empty()) << frame;
  }

  // Repeated members keep their last value; the data reaches the model as read.
  ASSERT_TRUE(deliver(
      R"({"event":"old","channel":"c","data":"{\"n\":1}","event":"message","data":{"n":2.5,"big":18446744073709551615}})"));
  EXPECT_EQ(received->event, "message");
  // The raw view keeps the large number exactly as an unsigned integer, while the decoded view
  // below holds it as a double, rounded to 1.8446744073709552e19.
  EXPECT_EQ(received->data->json(), nlohmann::json::parse(R"({"n":2.5,"big":18446744073709551615})"));
  EXPECT_EQ(received->data, (CDT::Dictionary{{"n", CDT::double_(2.5)}, {"big", CDT::double_(1.8446744073709552e19)}}));
}

TEST_F(PusherSocketTest, DecodingPrefersWholeNumbersThenTextsDoublesAndBooleans) {
  // A number with no fraction becomes a whole number however it is written, so 2.0 gives 2. One
  // too large for that case falls back to a double, and a quoted "120" stays text.
  const std::pair<const char*, CDT> cases[] = {
      {"120", CDT::int_(120)},        {"-7", CDT::int_(-7)},
      {"1.5", CDT::double_(1.5)},     {"2.0", CDT::int_(2)},
      {"1e300", CDT::double_(1e300)}, {"18446744073709551615", CDT::double_(1.8446744073709552e19)},
      {"true", CDT::bool_(true)},     {"\"120\"", CDT::string("120")},
      {"null", CDT::null()},          {"[]", CDT::array({})},
      {"{}", CDT::dictionary({})},
  };
  // Read from parsed values and straight from text alike.
  for (const auto& [text, expected] : cases) {
    // Wrapped in an array because a bare value such as 5 is refused at the top level, as the list
    // further down shows.
    const std::string document = std::string("[") + text + "]";
    auto value = json::JSONSerialization::jsonObject(document);
    EXPECT_EQ(CDT::decode(value.array()->front()), expected) << text;
    auto parsed = CDT::parse(document);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(*parsed, CDT::array({expected})) << text;
  }
  // Text the platform's reader refuses is refused here too.
  for (const char* refused : {"5", "\"text\"", "[1e999]", "{\"a\":}", "[1] [2]", ""}) {
    EXPECT_FALSE(CDT::parse(refused)) << refused;
  }
  // The nesting limit holds for this direct path as well, and a repeated key keeps its last value.
  EXPECT_FALSE(CDT::parse(std::string(600, '[') + std::string(600, ']')));
  EXPECT_EQ(CDT::parse(R"({"k":1,"k":2})"), CDT::dictionary({{"k", CDT::int_(2)}}));
}

TEST_F(PusherSocketTest, PlainValueCallbackGetsTheDataAsTheReaderWouldGiveIt) {
  const auto frame =
      R"({"event":"takeover","channel":"c","data":"{\"taken_over\":true,\"n\":3,\"avatar\":null,\"l\":[1.5]}"})";
  std::optional<PusherSocketUtils::PlainDictionary> plain;
  std::string eventName, channelName;
  // The adapter turns a handler of plain values into one that takes a channel event, so the same
  // delivery path is used as for decoded data.
  pusher->setChannelCallback("c", PusherSocketUtils::channelHandler(
                                      [&](const std::string& event, const auto& data, const std::string& channel) {
                                        eventName = event;
                                        plain = data;
                                        channelName = channel;
                                      }));
  pusher->handleChannelMessage(websocket::toData(frame));
  EXPECT_EQ(eventName, "takeover");
  EXPECT_EQ(channelName, "c");
  ASSERT_TRUE(plain);
  // Expected is the same data text without its escapes, read by the JSON reader. The null avatar
  // has to stay as a key with a null value and not be dropped.
  EXPECT_EQ(json::Object(*plain),
            json::JSONSerialization::jsonObject(R"({"taken_over":true,"n":3,"avatar":null,"l":[1.5]})"));
}

TEST_F(PusherSocketTest, ReconnectParksLiveChannelsAndResubscribesThemOnceEstablished) {
  int calls = 0;
  pusher->setChannelCallback("private-a", [&](const auto&) { ++calls; });
  pusher->setChannelCallback("private-b", [&](const auto&) { ++calls; });
  // No connection is established yet, so the handlers move from the live callbacks to the parked
  // subscriptions and wait there for the greeting.
  pusher->forceReconnect();
  EXPECT_TRUE(pusher->channelCallbacks().empty());
  EXPECT_THAT(keys(pusher->channelSubscriptions()), ElementsAre("private-a", "private-b"));
  EXPECT_TRUE(pusher->isReconnecting());

  std::vector<std::string> liveWhenPublished;
  auto watch = pusher->connectionEstablished.sink([&](const PusherConnectionEstablishedDTO& dto) {
    EXPECT_EQ(dto, (PusherConnectionEstablishedDTO{"123.456", 120.0}));
    // The names are recorded inside the observer, which shows that parked handlers are live again
    // by the time the establishment is published. Looking only afterwards would not prove that
    // order.
    liveWhenPublished = keys(pusher->channelCallbacks());
  });
  establish();
  EXPECT_THAT(liveWhenPublished, ElementsAre("private-a", "private-b"));
  EXPECT_TRUE(pusher->channelSubscriptions().empty());
  EXPECT_TRUE(pusher->isConnected());
  EXPECT_FALSE(pusher->isReconnecting());
  EXPECT_EQ(pusher->socketId(), "123.456");
  EXPECT_EQ(pusher->activityTimeout(), 120.0);
  EXPECT_THAT(authorizations, UnorderedElementsAre("123.456 private-a", "123.456 private-b"));
  // Each subscribe goes out only after its authorization is answered, so the frames are awaited.
  // Their order is not fixed, hence the unordered comparisons.
  ASSERT_TRUE(waitUntil([&] { return framesOf("pusher:subscribe").size() == 2; }));
  std::vector<std::string> subscribes;
  for (const auto& write : framesOf("pusher:subscribe")) {
    EXPECT_EQ(write.opcode, websocket::FrameOpCode::binaryFrame);
    subscribes.push_back(write.payload);
  }
  EXPECT_THAT(subscribes,
              UnorderedElementsAre(
                  R"({"data":{"auth":"key:sig-private-a","channel":"private-a"},"event":"pusher:subscribe"})",
                  R"({"data":{"auth":"key:sig-private-b","channel":"private-b"},"event":"pusher:subscribe"})"));

  // Channel frames now reach the restored handlers.
  socket.receiveText(R"({"event":"message","channel":"private-b","data":"{}"})");
  // Two handlers share the counter and the frame names one channel, so a count of 1 shows that the
  // other was not called.
  clock.runUntilIdle();
  EXPECT_EQ(calls, 1);
}

TEST_F(PusherSocketTest, RefusedReauthorizationKeepsTheHandlerAndSendsNoSubscribe) {
  pusher->setChannelCallback("private-refused", [](const auto&) {});
  pusher->forceReconnect();
  establish();
  ASSERT_TRUE(waitUntil([&] {
    return logs.consoleContains("Failed to resubscribe to channel private-refused: httpError(statusCode: 403)");
  })) << ::testing::PrintToString(logs.consoleLines());
  // A handler set directly stays registered although the service refused the channel, so the
  // refusal does not silently remove it.
  EXPECT_THAT(keys(pusher->channelCallbacks()), ElementsAre("private-refused"));
  // Refused for good: not tried again, and the one who asked hears of it.
  std::optional<std::string> refusal;
  // A new request asks the authorizer again in spite of the earlier refusal. That makes two calls,
  // one from the reconnect and one from here, and 60 more seconds add none.
  pusher->subscribe("private-refused", [](const auto&) {})
      .whenRejected(platform::dispatch::Queue::main(), [&](const Error& error) { refusal = error.description(); });
  ASSERT_TRUE(waitUntil([&] { return refusal.has_value(); }));
  EXPECT_EQ(*refusal, "httpError(statusCode: 403)");
  clock.advance(60.0);
  EXPECT_TRUE(framesOf("pusher:subscribe").empty());
  EXPECT_EQ(authorizationCount(), 2u);
}

TEST_F(PusherSocketTest, ReconnectWhileEstablishedReopensTheSocketAndKeepsLiveChannels) {
  pusher->forceReconnect();
  establish();
  pusher->setChannelCallback("private-a", [](const auto&) {});
  // With the connection established, the handlers stay live and are not parked, unlike a reconnect
  // before the greeting. The open socket is stopped with the normal close code 1000 and the engine
  // starts a second time.
  pusher->forceReconnect();
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));
  EXPECT_THAT(keys(pusher->channelCallbacks()), ElementsAre("private-a"));
  EXPECT_TRUE(pusher->channelSubscriptions().empty());
  EXPECT_EQ(socket.engine->starts(), 2);
}

TEST_F(PusherSocketTest, DisconnectUnsubscribesEveryLiveChannelOnlyWhileTheSocketIsUp) {
  pusher->forceReconnect();
  establish();
  pusher->setChannelCallback("private-a", [](const auto&) {});
  pusher->setChannelCallback("private-b", [](const auto&) {});
  pusher->disconnect();
  // Read right after disconnect() without running the clock, so the unsubscribes must be written
  // before the call returns. They name the channel but carry no signature.
  const auto unsubscribes = framesOf("pusher:unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 2u);
  EXPECT_EQ(unsubscribes[0].payload, R"({"data":{"channel":"private-a"},"event":"pusher:unsubscribe"})");
  EXPECT_EQ(unsubscribes[0].opcode, websocket::FrameOpCode::binaryFrame);
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));
  EXPECT_TRUE(pusher->channelCallbacks().empty());
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_FALSE(pusher->isConnectedCombine.value());
  // The socket id and the activity timeout belong to one connection and go with it, so a signature
  // cannot be requested for a stale id.
  EXPECT_EQ(pusher->socketId(), std::nullopt);
  EXPECT_EQ(pusher->activityTimeout(), std::nullopt);

  // With the socket down nothing is sent, but the handlers still go.
  pusher->forceReconnect();
  establish();
  pusher->setChannelCallback("private-c", [](const auto&) {});
  // The close reaches the socket before disconnect() is called, so there is no connection left to
  // write to. The total stays at the two unsubscribes from the first half.
  socket.receive(WebSocketEvent::disconnected("gone", 1006));
  pusher->disconnect();
  EXPECT_EQ(framesOf("pusher:unsubscribe").size(), 2u);
  EXPECT_TRUE(pusher->channelCallbacks().empty());
}

TEST_F(PusherSocketTest, WatchdogRetriesEveryFifteenSecondsUntilEstablished) {
  pusher->forceReconnect();
  socket.connected();  // upgraded, but the service never says established
  // 14.9 and then 0.1 seconds bracket the limit from below and at its exact value, so a shorter or
  // longer timeout would fail one of the two checks.
  clock.advance(14.9);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  clock.advance(0.1);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 1u);
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));  // the open socket is closed and opened again
  EXPECT_EQ(socket.engine->starts(), 2);
  // The watchdog arms itself again after firing: the third start comes 15 seconds after the
  // second.
  clock.advance(15.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 2u);
  EXPECT_EQ(socket.engine->starts(), 3);

  // The greeting ends the retries. The 60 seconds that follow would hold four more rounds if the
  // watchdog were still running.
  socket.receiveText(established);
  clock.advance(60.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 2u);
  EXPECT_EQ(socket.engine->starts(), 3);
}

TEST_F(PusherSocketTest, ManualDisconnectStopsTheWatchdog) {
  pusher->forceReconnect();
  pusher->disconnect();
  // Room for four watchdog periods; the only start is the one made by forceReconnect().
  clock.advance(60.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  EXPECT_EQ(socket.engine->starts(), 1);
}

// The socket's own close is not heard after a manual one; the flag the chat
// client reports must not stay up with the channel closed.
TEST_F(PusherSocketTest, ManualCloseOfAConnectedChannelClearsTheConnectedFlag) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  pusher->forceReconnect();
  establish();
  pusher->subscribe("private-a", [](const auto&) {});
  // The flag rises only after the channel is confirmed, so the test goes through the whole
  // subscription first. Otherwise there would be nothing for the close to clear.
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 1; }));
  socket.receiveText(succeeded("private-a"));
  clock.runUntilIdle();
  ASSERT_TRUE(flag.value());
  // The clock is not run before the checks, so disconnect() has to lower the flag and log it
  // before it returns.
  pusher->disconnect();
  EXPECT_FALSE(flag.value());
  EXPECT_TRUE(
      logs.consoleContains("PusherSocket: Socket disconnected or error. Updating Session.connectedToPusher to false."));
}

// The chat client opens the channel from the promises queue while the host
// may close it on the main one; ThreadSanitizer watches the watchdog and the
// observers both touch.
TEST_F(PusherSocketTest, ReconnectOnAnotherThreadAndManualCloseDoNotRace) {
  // Either call may win, and both orders are allowed. Twenty rounds give the threads a chance to
  // meet in different ways, and joining before the clock runs keeps rounds apart.
  for (int round = 0; round < 20; ++round) {
    std::thread opener([&] { pusher->forceReconnect(); });
    pusher->disconnect();
    opener.join();
    clock.runUntilIdle();
  }
  // The opener may have come last in the final round and left a connection opening, so one more
  // close settles the state.
  pusher->disconnect();
  // How many starts there were depends on how the threads met, so only a change from this number
  // is checked.
  const int starts = socket.engine->starts();
  clock.advance(60.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  EXPECT_EQ(socket.engine->starts(), starts);
}

// Opened off the main queue, the connection can be greeted while the opener
// is still inside its call; the greeting must find its handler all the same.
TEST_F(PusherSocketTest, AGreetingThatArrivesBeforeTheOpenerReturnsEstablishesTheConnection) {
  std::thread greeter;
  std::atomic<bool> greeted{false};
  // The hook runs inside the engine's start, that is, before forceReconnect() has returned. It
  // must run only once: assigning to a std::thread that has not been joined ends the program.
  socket.engine->setOnStart([&] {
    greeter = std::thread([&] {
      socket.connected();
      socket.receiveText(established);
      greeted = true;
    });
    // The opener stays inside its call until the greeting was handled or dropped.
    for (int i = 0; i < 500 && !greeted && !pusher->isConnected(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  pusher->forceReconnect();
  // Joined before the clock runs, so whatever the greeting queued is already there to be run.
  greeter.join();
  clock.runUntilIdle();
  EXPECT_TRUE(pusher->isConnected());
  EXPECT_EQ(pusher->socketId(), "123.456");
}

TEST_F(PusherSocketTest, DropWhileEstablishedReconnectsAtTheFirstBackOffStepAndSubscribesOnce) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  // Stands in for the chat client, which asks for its channel on each establishment. After the
  // drop this request meets the one PusherSocket makes by itself.
  auto subscribing = pusher->connectionEstablished.sink(
      [&](const PusherConnectionEstablishedDTO&) { pusher->subscribe("private-a", [](const auto&) {}); });
  pusher->forceReconnect();
  establish();
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 1; }));
  EXPECT_FALSE(flag.value());  // established, but the channel is not subscribed yet
  socket.receiveText(succeeded("private-a"));
  clock.runUntilIdle();
  EXPECT_TRUE(flag.value());
  EXPECT_TRUE(pusher->isSubscribed("private-a"));
  EXPECT_TRUE(logs.consoleContains("PusherSocket: Socket connected. Updating Session.connectedToPusher to true."));

  // The peer vanishes without a close frame.
  socket.receive(WebSocketEvent::peerClosed());
  clock.runUntilIdle();
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_FALSE(pusher->isConnectedCombine.value());
  EXPECT_FALSE(flag.value());
  EXPECT_TRUE(
      logs.consoleContains("PusherSocket: Socket disconnected or error. Updating Session.connectedToPusher to false."));
  // Taken after the drop was handled, so exactly one further start at 5.0 seconds is the
  // back-off's first attempt.
  const int starts = socket.engine->starts();
  clock.advance(4.9);
  EXPECT_EQ(socket.engine->starts(), starts);
  clock.advance(0.1);
  EXPECT_EQ(socket.engine->starts(), starts + 1);

  // The new connection subscribes the channel by itself; the chat client's
  // own request on the same connection joins it.
  socket.connected();
  socket.receiveText(establishedAs("789.1"));
  // The total of two is one subscribe per connection. The flag stays down until the second
  // confirmation, since the first belonged to the old connection.
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 2; }));
  clock.runUntilIdle();
  EXPECT_FALSE(flag.value());
  socket.receiveText(succeeded("private-a"));
  clock.runUntilIdle();
  EXPECT_TRUE(flag.value());
  clock.advance(30.0);
  EXPECT_EQ(subscribesFor("private-a"), 2u);
  // One authorization per socket id shows that the client's request joined the running one and did
  // not start another.
  EXPECT_THAT(authorizations, ElementsAre("123.456 private-a", "789.1 private-a"));
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);  // the watchdog had nothing to do
}

// A forced reconnect whose new socket opens before the old one's close is
// heard: the channel confirmed on the old connection is not subscribed on the
// new one, so the client must not count itself connected.
TEST_F(PusherSocketTest, AFastForcedReconnectReportsConnectedOnlyOnceTheChannelIsConfirmedAgain) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  auto subscribing = pusher->connectionEstablished.sink(
      [&](const PusherConnectionEstablishedDTO&) { pusher->subscribe("private-a", [](const auto&) {}); });
  pusher->forceReconnect();
  establish();
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 1; }));
  socket.receiveText(succeeded("private-a"));
  clock.runUntilIdle();
  ASSERT_TRUE(flag.value());

  // The clock does not run between these events, so work queued by the old socket's close is still
  // waiting when the new socket opens.
  pusher->forceReconnect();
  socket.receive(WebSocketEvent::disconnected("closed", 1000));
  socket.connected();
  clock.runUntilIdle();
  EXPECT_FALSE(flag.value()) << "upgraded, but not established";
  EXPECT_FALSE(pusher->isSubscribed("private-a"));

  socket.receiveText(establishedAs("789.1"));
  // The count covers both connections, so two means the new one has sent its own subscribe. Only
  // the confirmation after it may raise the flag.
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 2; }));
  clock.runUntilIdle();
  EXPECT_FALSE(flag.value()) << "established, but the channel is not subscribed yet";
  socket.receiveText(succeeded("private-a"));
  clock.runUntilIdle();
  EXPECT_TRUE(flag.value());
  EXPECT_TRUE(pusher->isSubscribed("private-a"));
}

TEST_F(PusherSocketTest, WatchdogReconnectSubscribesParkedChannelsOncePerConnection) {
  pusher->forceReconnect();
  establish();
  pusher->subscribe("private-a", [](const auto&) {});
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 1; }));
  socket.receiveText(succeeded("private-a"));
  ASSERT_TRUE(pusher->isSubscribed("private-a"));

  // Dropped, and the service's retries fail until the watchdog parks the
  // channel and opens the connection itself.
  socket.receive(WebSocketEvent::error(std::nullopt));
  clock.advance(5.0);
  socket.receive(WebSocketEvent::error(std::nullopt));
  clock.advance(10.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 1u);
  EXPECT_THAT(keys(pusher->channelSubscriptions()), ElementsAre("private-a"));
  socket.connected();
  socket.receiveText(establishedAs("2.2"));
  clock.runUntilIdle();
  pusher->subscribe("private-a", [](const auto&) {});  // the chat client on the same connection
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 2; }));
  clock.runUntilIdle();
  // The parked channel and the client's request on the new connection share one authorization, so
  // there is one entry for each socket id.
  EXPECT_THAT(authorizations, ElementsAre("123.456 private-a", "2.2 private-a"));
}

TEST_F(PusherSocketTest, FailedAuthorizationIsRetriedWithBackOffAndConnectedWaitsForTheSubscription) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  bool confirmed = false;
  // As the chat client does, on the connection's establishment.
  auto subscribing = pusher->connectionEstablished.sink([&](const PusherConnectionEstablishedDTO&) {
    // The promise is fulfilled by the service's confirmation and not by the sending of the
    // request, as the checks of confirmed further down show.
    pusher->subscribe("private-flaky", [](const auto&) {})
        .whenFulfilled(platform::dispatch::Queue::main(), [&](const Void&) { confirmed = true; });
  });
  pusher->forceReconnect();
  establish();
  ASSERT_TRUE(waitUntil(
      [&] { return logs.consoleContains("Retrying the subscription to channel private-flaky in 1.0 seconds..."); }));
  EXPECT_TRUE(logs.consoleContains("Failed to resubscribe to channel private-flaky: httpError(statusCode: 503)"));
  // The waits double from 1.0 to 2.0 seconds. The authorizer is called at once, after 1.0 and
  // after 2.0 more, and since two failures are scripted the third call succeeds.
  clock.advance(0.9);
  EXPECT_EQ(authorizationCount(), 1u);
  clock.advance(0.1);
  ASSERT_TRUE(waitUntil(
      [&] { return logs.consoleContains("Retrying the subscription to channel private-flaky in 2.0 seconds..."); }));
  EXPECT_EQ(authorizationCount(), 2u);
  clock.advance(2.0);
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-flaky") == 1; }));
  EXPECT_EQ(authorizationCount(), 3u);
  clock.runUntilIdle();
  EXPECT_FALSE(flag.value());
  EXPECT_FALSE(confirmed);
  // The handler given to subscribe() is not live until the channel is confirmed, even though the
  // request has been sent.
  EXPECT_TRUE(pusher->channelCallbacks().empty());

  socket.receiveText(succeeded("private-flaky"));
  ASSERT_TRUE(waitUntil([&] { return confirmed; }));
  EXPECT_TRUE(flag.value());
  EXPECT_THAT(keys(pusher->channelCallbacks()), ElementsAre("private-flaky"));
  clock.advance(60.0);
  // After the confirmation no retry is left over: a minute later there is still one subscribe and
  // three authorizations.
  EXPECT_EQ(subscribesFor("private-flaky"), 1u);
  EXPECT_EQ(authorizationCount(), 3u);
}

TEST_F(PusherSocketTest, UnconfirmedSubscriptionIsRequestedAgain) {
  pusher->forceReconnect();
  establish();
  pusher->subscribe("private-a", [](const auto&) {});
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 1; }));
  // Uses the class's own constant, so the test follows a change of the timeout, and checks just
  // before it and at its end.
  clock.advance(PusherSocket::subscribeTimeout - 0.1);
  EXPECT_EQ(subscribesFor("private-a"), 1u);
  clock.advance(0.1);
  ASSERT_TRUE(waitUntil([&] { return subscribesFor("private-a") == 2; }));
  socket.receiveText(succeeded("private-a"));
  // Both requests may be answered, so a second confirmation of a subscribed channel must change
  // nothing and cause no third request.
  socket.receiveText(succeeded("private-a"));  // the answer to each request
  clock.advance(60.0);
  EXPECT_EQ(subscribesFor("private-a"), 2u);
  EXPECT_TRUE(pusher->isSubscribed("private-a"));
}

TEST_F(PusherSocketTest, KeepAlivePingIsAnsweredWithPong) {
  pusher->forceReconnect();
  establish();
  socket.receiveText(R"({"event":"pusher:ping","data":"{}"})");
  // Read without running the clock, so the pong has to be written while the ping is being handled.
  // Its data is an empty object, whereas the ping carries text.
  const auto pongs = framesOf("pusher:pong");
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].payload, R"({"data":{},"event":"pusher:pong"})");
  EXPECT_EQ(pongs[0].opcode, websocket::FrameOpCode::binaryFrame);
}

TEST_F(PusherSocketTest, UndecodableEstablishedDataLeavesTheChannelConnecting) {
  pusher->forceReconnect();
  socket.connected();
  // The data lacks activity_timeout, which is required. The greeting is then logged and dropped as
  // a whole: the socket id alone does not establish the connection, and the reconnect stays
  // pending.
  socket.receiveText(R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\"}"})");
  clock.runUntilIdle();
  EXPECT_TRUE(logs.consoleContains("Error decoding data: activity_timeout: missing required key"))
      << ::testing::PrintToString(logs.consoleLines());
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_TRUE(pusher->isReconnecting());
}

TEST_F(PusherSocketTest, EndpointComesFromTheConfigurationOrTheHostedService) {
  // The fixture configured no endpoint, so the cluster name picks the hosted service's host.
  EXPECT_EQ(PusherSocket::endpoint("k", "eu"),
            (PusherSocket::Endpoint{"https://ws-eu.pusher.com/app/k?protocol=7", "ws-eu.pusher.com"}));
  config.write(realtimeConfig("http://127.0.0.1", 6001));
  // A configured address replaces the hosted one and the cluster no longer matters. The port goes
  // into the URL but not into the host part, which becomes the Host header below.
  EXPECT_EQ(PusherSocket::endpoint("k", "eu"),
            (PusherSocket::Endpoint{"http://127.0.0.1:6001/app/k?protocol=7", "127.0.0.1"}));

  auto made = PusherSocket::make("k", "eu", nullptr);
  ASSERT_TRUE(made->socket());
  // The request is checked as it was built, before any connection is opened, so nothing has to
  // listen at the configured address.
  const auto& request = made->socket()->socket()->request;
  EXPECT_EQ(request.url->absoluteString(), "http://127.0.0.1:6001/app/k?protocol=7");
  EXPECT_EQ(request.value("Host"), "127.0.0.1");
  EXPECT_EQ(request.value("Connection"), "Upgrade");
  EXPECT_EQ(request.value("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(request.timeoutInterval, 5.0);
}

}  // namespace
}  // namespace talvik::test
