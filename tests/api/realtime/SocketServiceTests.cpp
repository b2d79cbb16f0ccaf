/*
 * Feeds websocket events to a SocketService and checks the handler calls, log lines, state values
 * and reconnect timers that follow. Events go in through a FakeSocket, whose engine records
 * starts, stops and written frames, so a test reads results from the engine, the service and the
 * captured logs. Reconnect waits run on the VirtualClock, so a delay elapses when a test advances
 * it and can be probed just before and at its end. Logs are cleared right before the step under
 * test, because the line matchers compare the whole list and an older line would break them.
 */
#include <gmock/gmock.h>

#include "Talvik/api/SocketService.hpp"
#include "json/JSONSerialization.hpp"
#include "platform/dispatch/Clock.hpp"
#include "tests/api/realtime/RealtimeSupport.hpp"

namespace talvik::test {
namespace {

using ::testing::ElementsAre;
using websocket::WebSocketEvent;

json::Object parse(const std::string& text) { return json::JSONSerialization::jsonObject(text); }

// Members are built in the order they are declared and destroyed in reverse, so the socket goes
// first, while the clock and the logs it works with still exist. The constructor body runs after
// all members are built, which means the configuration is written when the socket already exists.
class SocketServiceTest : public ::testing::Test {
protected:
  SocketServiceTest() { config.write(realtimeConfig(std::nullopt)); }

  ConfigFixture config;
  platform::dispatch::VirtualClock clock;
  RealtimeLogs logs;
  FakeSocket socket;
};

// The table fixes how an envelope turns into a payload. The event name selects the handler and is
// dropped, the members of an object in "data" move up to the top level, and the remaining envelope
// members are laid over them. So an inner channel "inner" loses to the outer "outer". Data that is
// no object stays under its own key.
TEST_F(SocketServiceTest, EnvelopeBecomesOnePayloadForTheEventsHandler) {
  struct Case {
    const char* frame;
    const char* payload;  // nullptr: the handler is not called
  };
  // A string in "data" is unpacked when it holds a JSON object, as in the first row. The text
  // "[1]" is valid JSON but an array, so it stays the string it was, just like "plain text". An
  // explicit null is kept as a member, while a missing "data" adds nothing and gives an empty
  // payload.
  const Case cases[] = {
      {R"({"event":"e","data":"{\"a\":1}","channel":"c"})", R"({"a":1,"channel":"c"})"},
      {R"({"event":"e","data":{"a":1}})", R"({"a":1})"},
      {R"({"event":"e","data":[1,2]})", R"({"data":[1,2]})"},
      {R"({"event":"e"})", R"({})"},
      {R"({"event":"e","data":{"channel":"inner","x":true},"channel":"outer"})", R"({"channel":"outer","x":true})"},
      {R"({"event":"e","data":"[1]"})", R"({"data":"[1]"})"},
      {R"({"event":"e","data":"plain text"})", R"({"data":"plain text"})"},
      {R"({"event":"e","data":null,"extra":2})", R"({"data":null,"extra":2})"},
      {R"({"event":"other","data":{}})", nullptr},
      {R"({"event":7,"data":{}})", nullptr},
      {R"({"data":{}})", nullptr},
      {R"([{"event":"e"}])", nullptr},
      {R"(not json)", nullptr},
  };
  for (const auto& c : cases) {
    std::optional<json::Object> received;
    // The handler refers to a local of this pass, so it has to be registered again in each pass.
    // Registering under the same name replaces the one from the pass before, whose local is gone
    // by then.
    socket.service->on("e", [&](const json::Object& payload) { received = payload; });
    socket.receiveText(c.frame);
    if (c.payload) {
      ASSERT_TRUE(received) << c.frame;
      EXPECT_EQ(*received, parse(c.payload)) << c.frame;
    } else {
      // Silence is expected for another event's name, an event that is a number, a missing event,
      // an array at the top level and text that is no JSON. In none of these may the handler see
      // even an empty payload.
      EXPECT_FALSE(received) << c.frame;
    }
  }
  // Binary frames are read the same way.
  std::optional<json::Object> received;
  socket.service->on("e", [&](const json::Object& payload) { received = payload; });
  socket.receive(WebSocketEvent::binary(websocket::toData(R"({"event":"e","data":"{\"b\":2}"})")));
  EXPECT_EQ(received, parse(R"({"b":2})"));
}

// One handler is kept per event name. Two rounds of both events give first 0, because it was
// replaced before any frame came, second 2, and oneShot 1, because a handler set with once is
// removed when it has run.
TEST_F(SocketServiceTest, LaterRegistrationReplacesAndOnceRunsOnlyOnce) {
  int first = 0, second = 0, oneShot = 0;
  socket.service->on("e", [&](const json::Object&) { ++first; });
  socket.service->on("e", [&](const json::Object&) { ++second; });
  socket.service->once("s", [&](const json::Object&) { ++oneShot; });
  for (int i = 0; i < 2; ++i) {
    socket.receiveText(R"({"event":"e"})");
    socket.receiveText(R"({"event":"s"})");
  }
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(oneShot, 1);
  EXPECT_FALSE(socket.service->hasHandler("s"));
}

TEST_F(SocketServiceTest, EmitSendsOneMessageOfJSONTextOnlyWhileConnected) {
  using Op = websocket::FrameOpCode;
  const json::Object subscribe(json::Object::Dictionary{{"auth", "k:sig"}, {"channel", "private-x"}});
  // Emitted before any connection: the message is dropped, not queued, since the write list
  // checked after connecting starts with the later emit.
  socket.service->emit("pusher:subscribe", subscribe);
  EXPECT_TRUE(socket.engine->writes().empty());

  socket.connected();
  logs.clear();
  // Seven emits follow and four of them reach the engine. The bare number, the raw bytes under an
  // event name and the array holding an unsupported value are logged and then given up, because
  // none of them can be turned into a message.
  socket.service->emit("pusher:subscribe", subscribe);
  socket.service->emit(std::nullopt, json::Object("plain"));
  socket.service->emit(std::nullopt, websocket::toData("raw"));
  socket.service->emit(std::nullopt, json::Object(json::Object::Array{1, "two"}));
  socket.service->emit(std::nullopt, json::Object(3));
  socket.service->emit("e", websocket::toData("raw"));
  socket.service->emit(std::nullopt, json::Object(json::Object::Array{json::Object(json::Unsupported{"Date"})}));

  auto writes = socket.engine->writes();
  ASSERT_EQ(writes.size(), 4u);
  // The kind of frame follows the type of the value and not its content: a dictionary or array
  // goes out as JSON in a binary frame, a plain string in a text frame, and raw bytes unchanged in
  // a binary one.
  EXPECT_EQ(writes[0].opcode, Op::binaryFrame);
  EXPECT_EQ(writes[0].payload, R"({"data":{"auth":"k:sig","channel":"private-x"},"event":"pusher:subscribe"})");
  EXPECT_EQ(writes[1].opcode, Op::textFrame);
  EXPECT_EQ(writes[1].payload, "plain");
  EXPECT_EQ(writes[2].opcode, Op::binaryFrame);
  EXPECT_EQ(writes[2].payload, "raw");
  EXPECT_EQ(writes[3].opcode, Op::binaryFrame);
  EXPECT_EQ(writes[3].payload, R"([1,"two"])");
  // Ten lines for seven emits: each emit announces its value first, and the three that fail add
  // their reason right after. The announcement is therefore no proof that anything was written.
  EXPECT_THAT(
      logs.socketLines(),
      ElementsAre(R"(emitting: ["data": ["auth": "k:sig", "channel": "private-x"], "event": "pusher:subscribe"])",
                  "emitting: plain", "emitting: 3 bytes", R"(emitting: [1, "two"])", "emitting: 3",
                  "Unsupported data type", R"(emitting: ["data": Data, "event": "e"])",
                  "Failed to convert dictionary to JSON data", "emitting: [Date]",
                  "Failed to convert array to JSON data"));
}

// The rows run in order on one service, so each starts from the state the row before left. Note
// the cancelled row: the state becomes disconnected while isConnected() stays true, so the two
// must not be taken for the same thing.
TEST_F(SocketServiceTest, EveryEventLogsOneLineAndUpdatesTheState) {
  using State = SocketState::Case;
  const websocket::WSError failure{websocket::ErrorType::protocolError, "bad frame", 1002};
  struct Case {
    WebSocketEvent event;
    std::string line;
    State state;
    bool connected;
  };
  const Case cases[] = {
      {WebSocketEvent::connected(websocket::Headers{{"Upgrade", "websocket"}}),
       R"(connected data: ["Upgrade": "websocket"])", State::connected, true},
      {WebSocketEvent::text("hi"), "received text: hi", State::connected, true},
      {WebSocketEvent::binary(websocket::toData("abc")), "received binary data: 3 bytes", State::connected, true},
      {WebSocketEvent::pong(std::nullopt), "pong data: nil", State::connected, true},
      {WebSocketEvent::ping(websocket::toData("pi")), "ping data: Optional(2 bytes)", State::connected, true},
      {WebSocketEvent::viabilityChanged(true), "viabilityChanged isChanged: true", State::connected, true},
      {WebSocketEvent::reconnectSuggested(false), "reconnectSuggested isSuggested: false", State::connected, true},
      {WebSocketEvent::cancelled(), "cancelled", State::disconnected, true},
      // A connection that ends by an error or by the peer going away is not connected.
      {WebSocketEvent::error(websocket::Error(failure)),
       R"(received error: Optional(WSError(type: protocolError, message: "bad frame", code: 1002)))", State::error,
       false},
      {WebSocketEvent::connected({}), "connected data: [:]", State::connected, true},
      {WebSocketEvent::peerClosed(), "peerClosed", State::disconnected, false},
      {WebSocketEvent::connected({}), "connected data: [:]", State::connected, true},
      {WebSocketEvent::disconnected("bye", 1000), "disconnected data: bye, ack: 1000", State::disconnected, false},
  };
  std::vector<bool> connectedValues;
  // The subscriber hears the current value at once, which is the first false in the list expected
  // below. The subscription is kept in a variable so that it lasts through the loop.
  auto watch = socket.service->isConnectedCombine.sink([&](const bool& value) { connectedValues.push_back(value); });
  for (const auto& c : cases) {
    logs.clear();
    socket.receive(c.event);
    EXPECT_THAT(logs.socketLines(), ElementsAre(c.line));
    EXPECT_EQ(socket.service->socketStatePublisher.value().state, c.state) << c.line;
    EXPECT_EQ(socket.service->isConnected(), c.connected) << c.line;
  }
  // Only changes are published. After the initial false come true for the first connect, false for
  // the error, true and false around the closing peer, and true and false around the close frame.
  // The rows that leave the value as it was add nothing.
  EXPECT_THAT(connectedValues, ElementsAre(false, true, false, true, false, true, false));
  EXPECT_EQ(socket.service->socketStatePublisher.value(), SocketState::disconnected());
}

// The wait grows by five seconds with each failure in a row: 5, 10, 15, 20 and 25. No connected
// event is sent between the attempts, because that would set the count back. The sixth end finds
// the five attempts used up and schedules nothing.
TEST_F(SocketServiceTest, FailedAttemptsBackOffFiveTimesThenGiveUp) {
  socket.service->connect();
  socket.connected();
  // However each attempt ends, the next waits one step longer.
  const WebSocketEvent ends[] = {
      WebSocketEvent::disconnected("gone", 1006),
      WebSocketEvent::error(websocket::Error(websocket::HTTPUpgradeError::notAnUpgrade(503, {}))),
      WebSocketEvent::peerClosed(),
      WebSocketEvent::error(std::nullopt),
      WebSocketEvent::disconnected("gone", 4200),
  };
  for (int attempt = 1; attempt <= 5; ++attempt) {
    logs.clear();
    const int starts = socket.engine->starts();
    socket.receive(ends[attempt - 1]);
    EXPECT_THAT(logs.consoleLines(),
                ElementsAre("Attempting to reconnect in " + std::to_string(attempt * 5) + ".0 seconds..."));
    // Stops a tenth of a second short of the delay and then completes it, so a timer that fires
    // early and one that fires late both fail. For attempt 3 that is 14.9 s without a start and
    // the start at 15.0 s.
    clock.advance(attempt * 5.0 - 0.1);
    EXPECT_EQ(socket.engine->starts(), starts) << "attempt " << attempt;
    clock.advance(0.1);
    EXPECT_EQ(socket.engine->starts(), starts + 1) << "attempt " << attempt;
  }
  logs.clear();
  socket.receive(WebSocketEvent::peerClosed());
  EXPECT_THAT(logs.consoleLines(), ElementsAre("Max reconnection attempts reached or manually disconnected"));
  EXPECT_EQ(socket.service->reconnectAttempts(), 5);

  // A successful connect starts the count again.
  socket.connected();
  logs.clear();
  socket.receive(WebSocketEvent::disconnected("gone", 1006));
  EXPECT_THAT(logs.consoleLines(), ElementsAre("Attempting to reconnect in 5.0 seconds..."));
}

// One broken connection may be told by two events, such as an error followed by its close. Both
// together must use up one step of the back-off, or the first wait would be followed by a second
// timer or grow to 10 s.
TEST_F(SocketServiceTest, ConnectionEndedByAnErrorOrThePeerReconnectsAtTheFirstStep) {
  const websocket::Error reset(websocket::NetworkError{websocket::NetworkError::Kind::connection, 104, "reset"});
  struct Case {
    const char* name;
    std::vector<WebSocketEvent> events;  // one end, told once or twice
  };
  const Case cases[] = {
      {"error", {WebSocketEvent::error(reset)}},
      {"peer closed", {WebSocketEvent::peerClosed()}},
      {"close frame", {WebSocketEvent::disconnected("bye", 4100)}},
      {"error, then its close", {WebSocketEvent::error(reset), WebSocketEvent::disconnected("bye", 1006)}},
      {"peer closed, then an error", {WebSocketEvent::peerClosed(), WebSocketEvent::error(reset)}},
  };
  for (const auto& c : cases) {
    // A socket of its own per case, so that the count of failed attempts starts at zero each time.
    // The clock is shared and keeps running, which does no harm because the waits are relative.
    FakeSocket fresh;
    fresh.service->connect();
    fresh.connected();
    std::vector<bool> connectedValues;
    auto watch = fresh.service->isConnectedCombine.sink([&](const bool& value) { connectedValues.push_back(value); });
    logs.clear();
    for (const auto& event : c.events) fresh.receive(event);
    EXPECT_FALSE(fresh.service->isConnected()) << c.name;
    EXPECT_EQ(connectedValues.back(), false) << c.name;
    // Exactly one line is expected, also for the cases with two events, so the second event
    // neither schedules nor announces another attempt.
    EXPECT_THAT(logs.consoleLines(), ElementsAre("Attempting to reconnect in 5.0 seconds...")) << c.name;
    clock.advance(4.9);
    // The one start is the connect() at the top of the case; the second comes from the timer.
    EXPECT_EQ(fresh.engine->starts(), 1) << c.name;
    clock.advance(0.1);
    EXPECT_EQ(fresh.engine->starts(), 2) << c.name;
    // An emit on the dead connection sends nothing.
    fresh.service->emit(std::string("e"), json::Object(json::Object::Dictionary{}));
    EXPECT_TRUE(fresh.engine->writes().empty()) << c.name;
  }
}

TEST_F(SocketServiceTest, ConnectWhileAReconnectWaitsReplacesIt) {
  socket.service->connect();
  socket.connected();
  socket.receive(WebSocketEvent::peerClosed());  // waits 5 s
  EXPECT_TRUE(socket.service->isReconnectPending());
  socket.service->connect();  // the owner's own attempt, as the watchdog makes
  EXPECT_FALSE(socket.service->isReconnectPending());
  clock.advance(30.0);
  // Two starts are the first connect and the owner's own. Had the waiting attempt survived, the 30
  // s would have let it fire and the count would be three.
  EXPECT_EQ(socket.engine->starts(), 2);
}

TEST_F(SocketServiceTest, ManualDisconnectStopsReconnectsEvenOneAlreadyWaiting) {
  socket.webSocket->connect();
  socket.connected();
  socket.receive(WebSocketEvent::disconnected("gone", 1006));  // waits 5 s
  const int starts = socket.engine->starts();
  // Ends the wait as well as the connection: the engine is stopped with close code 1000, and the
  // 30 s that follow are longer than any step of the back-off.
  socket.service->disconnect();
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));
  clock.advance(30.0);
  EXPECT_EQ(socket.engine->starts(), starts);

  // The close that follows a manual disconnect schedules nothing either.
  logs.clear();
  socket.receive(WebSocketEvent::disconnected("closed", 1000));
  EXPECT_THAT(logs.consoleLines(), ElementsAre("Max reconnection attempts reached or manually disconnected"));

  // connect() clears the flag again.
  socket.service->connect();
  EXPECT_FALSE(socket.service->isManuallyDisconnected());
}

// Two error states are equal when kind of error and code agree. The message and the error type
// inside a WSError do not count, so protocolError "a" and serverError "b" with 1002 are equal,
// while a network error with the same 1002 is not.
TEST_F(SocketServiceTest, ErrorStatesCompareByDomainAndCode) {
  const websocket::Error protocol(websocket::WSError{websocket::ErrorType::protocolError, "a", 1002});
  const websocket::Error samecode(websocket::WSError{websocket::ErrorType::serverError, "b", 1002});
  const websocket::Error other(websocket::WSError{websocket::ErrorType::protocolError, "a", 1011});
  const websocket::Error network(websocket::NetworkError{websocket::NetworkError::Kind::connection, 1002, "x"});
  EXPECT_EQ(SocketState::makeError(protocol), SocketState::makeError(samecode));
  EXPECT_NE(SocketState::makeError(protocol), SocketState::makeError(other));
  EXPECT_NE(SocketState::makeError(protocol), SocketState::makeError(network));
  EXPECT_NE(SocketState::makeError(protocol), SocketState::makeError(std::nullopt));
  EXPECT_EQ(SocketState::connected(), SocketState::connected());
  EXPECT_NE(SocketState::connected(), SocketState::connecting());
}

TEST_F(SocketServiceTest, BuildsTheRequestWithTheGivenHeadersAndAShortTimeout) {
  auto service = SocketService::make("wss://realtime.example/app/k?protocol=7",
                                     SocketService::HeaderFields{{"Host", "realtime.example"}, {"X-Test", "1"}});
  ASSERT_TRUE(service);
  const auto& request = service->socket()->request;
  EXPECT_EQ(request.timeoutInterval, 5.0);
  EXPECT_EQ(request.value("Host"), "realtime.example");
  EXPECT_EQ(request.value("X-Test"), "1");
  // Text that is no usable URL gives a null service here instead of one that fails on connecting,
  // so a caller has to test the result before using it.
  EXPECT_EQ(SocketService::make("not a url"), nullptr);
}

}  // namespace
}  // namespace talvik::test
