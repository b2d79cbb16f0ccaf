#include <gmock/gmock.h>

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

const char* const established =
    R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"123.456\",\"activity_timeout\":120}"})";
const char* const timeoutLine = "Connection timeout after 15 seconds. Forcing reconnect.";

std::vector<std::string> keys(const PusherSocket::ChannelHandlers& handlers) {
  std::vector<std::string> names;
  for (const auto& [name, handler] : handlers) names.push_back(name);
  return names;
}

class PusherSocketTest : public ::testing::Test {
protected:
  PusherSocketTest() {
    config.write(realtimeConfig(std::nullopt));
    PusherConnectionStatus::connectedToPusher().send(false);
    pusher = PusherSocket::make(socket.service, [this](const std::string& socketId, const std::string& channel) {
      authorizations.push_back(socketId + " " + channel);
      if (channel == "private-refused") return Promise<std::string>::rejected(TalvikSDKError::httpError(403));
      return Promise<std::string>::fulfilled("key:sig-" + channel);
    });
  }

  void establish() {
    socket.connected();
    socket.receiveText(established);
    clock.runUntilIdle();
  }

  std::vector<FakeEngine::Write> framesOf(const std::string& event) const {
    std::vector<FakeEngine::Write> found;
    for (const auto& write : socket.engine->writes()) {
      if (write.payload.find("\"event\":\"" + event + "\"") != std::string::npos) found.push_back(write);
    }
    return found;
  }

  ConfigFixture config;
  platform::dispatch::VirtualClock clock;
  RealtimeLogs logs;
  FakeSocket socket;
  std::vector<std::string> authorizations;
  std::shared_ptr<PusherSocket> pusher;
};

TEST_F(PusherSocketTest, ChannelFramesReachTheChannelsHandlerWithDecodedData) {
  struct Case {
    const char* frame;
    std::optional<CDT::Dictionary> data;  // nothing: the handler is not called
  };
  const CDT::Dictionary empty;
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
  };
  for (const auto& c : cases) {
    std::optional<PusherSocket::ChannelEvent> received;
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
  pusher->handleChannelMessage(websocket::toData(R"({"event":"message","channel":"c"})"));
}

TEST_F(PusherSocketTest, DecodingPrefersWholeNumbersThenTextsDoublesAndBooleans) {
  const std::pair<const char*, CDT> cases[] = {
      {"120", CDT::int_(120)},          {"-7", CDT::int_(-7)},         {"1.5", CDT::double_(1.5)},
      {"2.0", CDT::int_(2)},            {"1e300", CDT::double_(1e300)}, {"18446744073709551615", CDT::double_(1.8446744073709552e19)},
      {"true", CDT::bool_(true)},       {"\"120\"", CDT::string("120")}, {"null", CDT::null()},
      {"[]", CDT::array({})},           {"{}", CDT::dictionary({})},
  };
  // Read from parsed values and straight from text alike.
  for (const auto& [text, expected] : cases) {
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
  EXPECT_FALSE(CDT::parse(std::string(600, '[') + std::string(600, ']')));
  EXPECT_EQ(CDT::parse(R"({"k":1,"k":2})"), CDT::dictionary({{"k", CDT::int_(2)}}));
}

TEST_F(PusherSocketTest, PlainValueCallbackGetsTheDataAsTheReaderWouldGiveIt) {
  const auto frame = R"({"event":"takeover","channel":"c","data":"{\"taken_over\":true,\"n\":3,\"avatar\":null,\"l\":[1.5]}"})";
  std::optional<PusherSocketUtils::PlainDictionary> plain;
  std::string eventName, channelName;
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
  EXPECT_EQ(json::Object(*plain), json::JSONSerialization::jsonObject(R"({"taken_over":true,"n":3,"avatar":null,"l":[1.5]})"));
}

TEST_F(PusherSocketTest, ReconnectParksLiveChannelsAndResubscribesThemOnceEstablished) {
  int calls = 0;
  pusher->setChannelCallback("private-a", [&](const auto&) { ++calls; });
  pusher->setChannelCallback("private-b", [&](const auto&) { ++calls; });
  pusher->forceReconnect();
  EXPECT_TRUE(pusher->channelCallbacks().empty());
  EXPECT_THAT(keys(pusher->channelSubscriptions()), ElementsAre("private-a", "private-b"));
  EXPECT_TRUE(pusher->isReconnecting());

  std::vector<std::string> liveWhenPublished;
  auto watch = pusher->connectionEstablished.sink([&](const PusherConnectionEstablishedDTO& dto) {
    EXPECT_EQ(dto, (PusherConnectionEstablishedDTO{"123.456", 120.0}));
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
  ASSERT_TRUE(waitUntil([&] { return framesOf("pusher:subscribe").size() == 2; }));
  std::vector<std::string> subscribes;
  for (const auto& write : framesOf("pusher:subscribe")) {
    EXPECT_EQ(write.opcode, websocket::FrameOpCode::binaryFrame);
    subscribes.push_back(write.payload);
  }
  EXPECT_THAT(subscribes, UnorderedElementsAre(
                              R"({"data":{"auth":"key:sig-private-a","channel":"private-a"},"event":"pusher:subscribe"})",
                              R"({"data":{"auth":"key:sig-private-b","channel":"private-b"},"event":"pusher:subscribe"})"));

  // Channel frames now reach the restored handlers.
  socket.receiveText(R"({"event":"message","channel":"private-b","data":"{}"})");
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
  EXPECT_THAT(keys(pusher->channelCallbacks()), ElementsAre("private-refused"));
  EXPECT_TRUE(framesOf("pusher:subscribe").empty());
}

TEST_F(PusherSocketTest, ReconnectWhileEstablishedReopensTheSocketAndKeepsLiveChannels) {
  pusher->forceReconnect();
  establish();
  pusher->setChannelCallback("private-a", [](const auto&) {});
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
  const auto unsubscribes = framesOf("pusher:unsubscribe");
  ASSERT_EQ(unsubscribes.size(), 2u);
  EXPECT_EQ(unsubscribes[0].payload, R"({"data":{"channel":"private-a"},"event":"pusher:unsubscribe"})");
  EXPECT_EQ(unsubscribes[0].opcode, websocket::FrameOpCode::binaryFrame);
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));
  EXPECT_TRUE(pusher->channelCallbacks().empty());
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_FALSE(pusher->isConnectedCombine.value());
  EXPECT_EQ(pusher->socketId(), std::nullopt);
  EXPECT_EQ(pusher->activityTimeout(), std::nullopt);

  // With the socket down nothing is sent, but the handlers still go.
  pusher->forceReconnect();
  establish();
  pusher->setChannelCallback("private-c", [](const auto&) {});
  socket.receive(WebSocketEvent::disconnected("gone", 1006));
  pusher->disconnect();
  EXPECT_EQ(framesOf("pusher:unsubscribe").size(), 2u);
  EXPECT_TRUE(pusher->channelCallbacks().empty());
}

TEST_F(PusherSocketTest, WatchdogRetriesEveryFifteenSecondsUntilEstablished) {
  pusher->forceReconnect();
  socket.connected();  // upgraded, but the service never says established
  clock.advance(14.9);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  clock.advance(0.1);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 1u);
  EXPECT_THAT(socket.engine->stops(), ElementsAre(1000));  // the open socket is closed and opened again
  EXPECT_EQ(socket.engine->starts(), 2);
  clock.advance(15.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 2u);
  EXPECT_EQ(socket.engine->starts(), 3);

  socket.receiveText(established);
  clock.advance(60.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 2u);
  EXPECT_EQ(socket.engine->starts(), 3);
}

TEST_F(PusherSocketTest, ManualDisconnectStopsTheWatchdog) {
  pusher->forceReconnect();
  pusher->disconnect();
  clock.advance(60.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 0u);
  EXPECT_EQ(socket.engine->starts(), 1);
}

TEST_F(PusherSocketTest, DropWhileEstablishedIsSeenAndTheWatchdogRecovers) {
  const auto& flag = PusherConnectionStatus::connectedToPusher();
  pusher->setChannelCallback("private-a", [](const auto&) {});
  pusher->forceReconnect();
  socket.connected();
  clock.runUntilIdle();
  EXPECT_FALSE(flag.value());  // the socket is up, the channel not yet
  socket.receiveText(established);
  socket.connected();  // the socket opens again while the channel is established
  clock.runUntilIdle();
  EXPECT_TRUE(flag.value());
  EXPECT_TRUE(logs.consoleContains("PusherSocket: Socket connected. Updating Session.connectedToPusher to true."));

  // The peer vanishes without a close frame: the socket service does not retry.
  socket.receive(WebSocketEvent::peerClosed());
  clock.runUntilIdle();
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_FALSE(pusher->isConnectedCombine.value());
  EXPECT_FALSE(flag.value());
  EXPECT_TRUE(logs.consoleContains(
      "PusherSocket: Socket disconnected or error. Updating Session.connectedToPusher to false."));
  const int starts = socket.engine->starts();
  clock.advance(15.0);
  EXPECT_EQ(logs.consoleCount(timeoutLine), 1u);
  EXPECT_EQ(socket.engine->starts(), starts + 1);
  EXPECT_THAT(keys(pusher->channelSubscriptions()), ElementsAre("private-a"));

  socket.connected();
  socket.receiveText(established);
  clock.runUntilIdle();
  EXPECT_TRUE(pusher->isConnected());
  EXPECT_TRUE(waitUntil([&] { return framesOf("pusher:subscribe").size() == 2; }));  // first connection, then this one
}

TEST_F(PusherSocketTest, KeepAlivePingIsAnsweredWithPong) {
  pusher->forceReconnect();
  establish();
  socket.receiveText(R"({"event":"pusher:ping","data":"{}"})");
  const auto pongs = framesOf("pusher:pong");
  ASSERT_EQ(pongs.size(), 1u);
  EXPECT_EQ(pongs[0].payload, R"({"data":{},"event":"pusher:pong"})");
  EXPECT_EQ(pongs[0].opcode, websocket::FrameOpCode::binaryFrame);
}

TEST_F(PusherSocketTest, UndecodableEstablishedDataLeavesTheChannelConnecting) {
  pusher->forceReconnect();
  socket.connected();
  socket.receiveText(R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\"}"})");
  clock.runUntilIdle();
  EXPECT_TRUE(logs.consoleContains("Error decoding data: activity_timeout: missing required key"))
      << ::testing::PrintToString(logs.consoleLines());
  EXPECT_FALSE(pusher->isConnected());
  EXPECT_TRUE(pusher->isReconnecting());
}

TEST_F(PusherSocketTest, EndpointComesFromTheConfigurationOrTheHostedService) {
  EXPECT_EQ(PusherSocket::endpoint("k", "eu"),
            (PusherSocket::Endpoint{"https://ws-eu.pusher.com/app/k?protocol=7", "ws-eu.pusher.com"}));
  config.write(realtimeConfig("http://127.0.0.1", 6001));
  EXPECT_EQ(PusherSocket::endpoint("k", "eu"),
            (PusherSocket::Endpoint{"http://127.0.0.1:6001/app/k?protocol=7", "127.0.0.1"}));

  auto made = PusherSocket::make("k", "eu", nullptr);
  ASSERT_TRUE(made->socket());
  const auto& request = made->socket()->socket()->request;
  EXPECT_EQ(request.url->absoluteString(), "http://127.0.0.1:6001/app/k?protocol=7");
  EXPECT_EQ(request.value("Host"), "127.0.0.1");
  EXPECT_EQ(request.value("Connection"), "Upgrade");
  EXPECT_EQ(request.value("Sec-WebSocket-Version"), "13");
  EXPECT_EQ(request.timeoutInterval, 5.0);
}

}  // namespace
}  // namespace talvik::test
