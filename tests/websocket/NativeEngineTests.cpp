// The engine over the platform's libwebsockets stream against the `ws` server.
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

// The server process is started once for the suite, while each test gets its own socket and
// recorder, so no events carry over between tests.
class NativeEngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>("tests/support/peers/ws-peer.js"); }
  static void TearDownTestSuite() { peer.reset(); }

  // A failed ASSERT leaves only this function, before connect(), so the test itself then stops at
  // its first wait. The recorder is attached before connecting so that no early event is missed.
  void open(const std::string& path) {
    socket = WebSocket::make(URLRequest(URL::parse(peer->url(path)), 5.0), nullptr, nullptr, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<NativeEngine>(socket->engine()));
    recorder.attach(*socket);
    socket->connect();
  }

  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::NodePeer> NativeEngineTest::peer;

TEST_F(NativeEngineTest, ConnectsEchoesAndCompletesWrites) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  EXPECT_EQ(recorder.last<Event::Connected>()->headers.get("upgrade"), "websocket");
  // Atomic because the completions may run on another thread while the test reads the count.
  std::atomic<int> completions{0};
  const std::string large(100'000, 'n');
  socket->write("hello", [&] { ++completions; });
  socket->write(Data{1, 2, 3}, [&] { ++completions; });
  socket->write(large, [&] { ++completions; });
  socket->writeStringData(toData("as text"), [&] { ++completions; });
  // The connected event and four echoes. The indexes below rely on the echoes coming back in the
  // order of the writes.
  ASSERT_TRUE(recorder.waitForCount(5));
  EXPECT_EQ(recorder.events[1], Event::text("hello"));
  EXPECT_EQ(recorder.events[2], Event::binary(Data{1, 2, 3}));
  EXPECT_EQ(recorder.events[3], Event::text(large));
  EXPECT_EQ(recorder.events[4], Event::text("as text"));
  // Waited for separately, as an echo may arrive before the completion of its write has run.
  EXPECT_TRUE(waitUntil([&] { return completions == 4; }));
}

TEST_F(NativeEngineTest, PingCarriesItsPayloadToThePong) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->writePing(toData("abc"));
  ASSERT_TRUE(recorder.waitFor<Event::Pong>());
  EXPECT_EQ(recorder.last<Event::Pong>()->data, toData("abc"));
}

TEST_F(NativeEngineTest, ServerCloseIsEchoedThenCancelled) {
  open("/close?code=4001&reason=bye");
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"connected", "disconnected(bye, 4001)", "cancelled"}));
}

// The recorder keeps the events of all three connections, so the number given to waitFor is a
// running total: 2 means the second such event since the start. A close from this side shows no
// "disconnected", unlike one from the server.
TEST_F(NativeEngineTest, LocalCloseAndForcedStopEndInCancelledAndConnectWorksAgain) {
  open("/echo");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->disconnect(4005);
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>());
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(2));
  socket->forceDisconnect();
  ASSERT_TRUE(recorder.waitFor<Event::Cancelled>(2));
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::Connected>(3));
  socket->write("again");
  ASSERT_TRUE(recorder.waitFor<Event::Text>());
  EXPECT_EQ(recorder.names(),
            (std::vector<std::string>{"connected", "cancelled", "connected", "cancelled", "connected", "text(again)"}));
}

TEST_F(NativeEngineTest, VanishingServerIsReportedOnce) {
  open("/abrupt");
  ASSERT_TRUE(recorder.waitFor<Event::Connected>());
  socket->write("bye");
  ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= 2; }));
  // The condition is never true, so this is a plain pause of 0.3 seconds in which a second report
  // would show up.
  waitUntil([] { return false; }, 0.3);
  ASSERT_EQ(recorder.events.size(), 2u) << ::testing::PrintToString(recorder.names());
  // Either kind of ending is accepted; what is fixed is that there is just one.
  EXPECT_TRUE(recorder.events[1].is<Event::PeerClosed>() || recorder.events[1].is<Event::ErrorEvent>())
      << ::testing::PrintToString(recorder.names());
}

TEST_F(NativeEngineTest, RefusedConnectionIsOneError) {
  // Relies on nothing listening on port 1 of the local machine, so the connect is refused at once.
  socket = WebSocket::make(URLRequest(URL::parse("ws://127.0.0.1:1/"), 5.0), nullptr, nullptr, false);
  recorder.attach(*socket);
  socket->connect();
  ASSERT_TRUE(recorder.waitFor<Event::ErrorEvent>());
  waitUntil([] { return false; }, 0.3);
  ASSERT_EQ(recorder.events.size(), 1u) << ::testing::PrintToString(recorder.names());
  const auto& error = recorder.events[0].as<Event::ErrorEvent>()->error;
  EXPECT_TRUE(error && std::holds_alternative<NetworkError>(*error));
}

// An engine that was never connected drops the write without running its completion, and both ways
// of stopping must cope with having no connection. The pause gives a completion queued by mistake
// time to run.
TEST_F(NativeEngineTest, CallsBeforeConnectDoNothing) {
  auto engine = std::make_shared<NativeEngine>();
  std::atomic<bool> called{false};
  engine->write("x", [&] { called = true; });
  engine->stop(1000);
  engine->forceStop();
  waitUntil([] { return false; }, 0.1);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace websocket
