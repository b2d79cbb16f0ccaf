// The engine on the platform's WebSocket task against the `ws` server.
#include <gmock/gmock.h>

#include <atomic>

#include "tests/support/NodePeer.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/NativeEngine.hpp"

namespace websocket {
namespace {

using test::EventRecorder;
using test::waitUntil;
using Event = WebSocketEvent;

class NativeEngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>("tests/support/peers/ws-peer.js"); }
  static void TearDownTestSuite() { peer.reset(); }

  void open(const std::string& path) {
    socket = WebSocket::make(URLRequest(URL::parse(peer->url(path)), 5.0), nullptr, nullptr, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<NativeEngine>(socket->engine()));
    recorder.attach(*socket);
    socket->connect();
  }
  // Names up to the first error event, which ends what the engine reports.
  std::vector<std::string> namesUntilError() {
    auto all = recorder.names();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].rfind("error", 0) == 0) return std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(i) + 1);
    }
    return all;
  }

  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::NodePeer> NativeEngineTest::peer;

TEST_F(NativeEngineTest, ConnectsEchoesAndCompletesWrites) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  EXPECT_EQ(recorder.events[0], Event::connected(Headers{{"Sec-WebSocket-Protocol", ""}}));
  std::atomic<int> completions{0};
  const std::string large(100'000, 'n');
  socket->write("hello", [&] { ++completions; });
  socket->write(Data{1, 2, 3}, [&] { ++completions; });
  socket->write(large, [&] { ++completions; });
  socket->writeStringData(toData("as text"), [&] { ++completions; });
  ASSERT_TRUE(recorder.waitForCount(5));
  EXPECT_EQ(recorder.events[1], Event::text("hello"));
  EXPECT_EQ(recorder.events[2], Event::binary(Data{1, 2, 3}));
  EXPECT_EQ(recorder.events[3], Event::text(large));
  EXPECT_EQ(recorder.events[4], Event::text("as text"));
  EXPECT_TRUE(waitUntil([&] { return completions == 4; }));
}

TEST_F(NativeEngineTest, PingCompletesWhenThePongArrivesAndOtherOpcodesSendNothing) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  std::atomic<bool> ponged{false};
  std::atomic<bool> unsupported{false};
  socket->writePong(toData("x"), [&] { unsupported = true; });
  socket->writeStringData(Data{0xFF, 0xFE}, [&] { unsupported = true; });
  socket->writePing(toData("ignored"), [&] { ponged = true; });
  ASSERT_TRUE(waitUntil([&] { return ponged.load(); }));
  socket->write("after");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "text(after)"}));
  EXPECT_FALSE(unsupported);
}

TEST_F(NativeEngineTest, ServerCloseCarriesCodeAndReason) {
  open("/close?code=4001&reason=bye");
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  EXPECT_THAT(namesUntilError(),
              ::testing::ElementsAre("connected", "disconnected(bye, 4001)", ::testing::StartsWith("error")));
  EXPECT_EQ(recorder.events[2], Event::error(std::nullopt));
}

TEST_F(NativeEngineTest, LocalCloseAndForcedStop) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->disconnect(4005);
  ASSERT_TRUE(recorder.waitFor<Event::Disconnected>());
  EXPECT_EQ(*recorder.last<Event::Disconnected>(), (Event::Disconnected{"", 4005}));

  recorder.events.clear();
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->forceDisconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Disconnected>());
  EXPECT_EQ(*recorder.last<Event::Disconnected>(), (Event::Disconnected{"", 1006}));
}

TEST_F(NativeEngineTest, VanishingServerEndsTheReceiveLoop) {
  open("/abrupt");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("bye");
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  EXPECT_EQ(recorder.count<Event::Text>(), 0u);
  EXPECT_EQ(*recorder.last<Event::Disconnected>(), (Event::Disconnected{"", 1006}));
}

TEST_F(NativeEngineTest, RefusedUpgradeIsAnError) {
  open("/forbidden");
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  EXPECT_EQ(recorder.count<Event::Connected>(), 0u);
  const auto& error = recorder.events[0].as<Event::ErrorEvent>()->error;
  ASSERT_TRUE(error && std::holds_alternative<NetworkError>(*error));
}

TEST_F(NativeEngineTest, CallsWithoutATaskDoNothing) {
  auto engine = std::make_shared<NativeEngine>();
  std::atomic<bool> called{false};
  engine->write("x", [&] { called = true; });
  engine->stop(1000);
  engine->forceStop();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace websocket
