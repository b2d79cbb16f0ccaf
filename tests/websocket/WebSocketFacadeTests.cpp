#include <gmock/gmock.h>

#include "tests/websocket/EventRecorder.hpp"

namespace websocket {
namespace {

using test::waitUntil;

// An engine that records calls and lets the test produce events.
class FakeEngine : public Engine {
public:
  void registerDelegate(std::weak_ptr<EngineDelegate> d) override { delegate = std::move(d); }
  void start(URLRequest request) override { started.push_back(request); }
  void stop(std::uint16_t closeCode) override { stops.push_back(closeCode); }
  void forceStop() override { ++forceStops; }
  void write(Data data, FrameOpCode opcode, WriteCompletion) override { writes.emplace_back(opcode, data); }
  void write(const std::string& string, WriteCompletion) override {
    writes.emplace_back(FrameOpCode::textFrame, toData(string));
  }

  void emit(WebSocketEvent event) {
    if (auto d = delegate.lock()) d->didReceive(std::move(event));
  }

  std::weak_ptr<EngineDelegate> delegate;
  std::vector<URLRequest> started;
  std::vector<std::uint16_t> stops;
  int forceStops = 0;
  std::vector<std::pair<FrameOpCode, Data>> writes;
};

class OrderDelegate : public WebSocketDelegate {
public:
  explicit OrderDelegate(std::vector<std::string>& log) : log_(log) {}
  void didReceive(const WebSocketEvent& event, WebSocketClient&) override {
    log_.push_back("delegate " + describe(event));
  }

private:
  std::vector<std::string>& log_;
};

TEST(WebSocketFacadeTest, OperationsGoToTheEngine) {
  auto engine = std::make_shared<FakeEngine>();
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/a")), engine);
  socket->connect();
  socket->request = URLRequest(URL::parse("ws://h/b"));
  socket->connect();
  socket->disconnect();
  socket->disconnect(4000);
  socket->forceDisconnect();
  socket->write("t");
  socket->write(Data{1});
  socket->writeStringData(toData("s"), nullptr);
  socket->writePing(toData("p"));
  socket->writePong(toData("q"));

  ASSERT_EQ(engine->started.size(), 2u);
  EXPECT_EQ(engine->started[1].url->absoluteString(), "ws://h/b");  // the request at the time of connect
  EXPECT_THAT(engine->stops, ::testing::ElementsAre(1000, 4000));
  EXPECT_EQ(engine->forceStops, 1);
  std::vector<FrameOpCode> opcodes;
  for (const auto& w : engine->writes) opcodes.push_back(w.first);
  EXPECT_THAT(opcodes, ::testing::ElementsAre(FrameOpCode::textFrame, FrameOpCode::binaryFrame, FrameOpCode::textFrame,
                                              FrameOpCode::ping, FrameOpCode::pong));
}

TEST(WebSocketFacadeTest, DelegateSeesEachEventBeforeOnEventInEngineOrder) {
  auto engine = std::make_shared<FakeEngine>();
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), engine);
  std::vector<std::string> log;
  auto delegate = std::make_shared<OrderDelegate>(log);
  socket->delegate = delegate;
  socket->onEvent = [&](const WebSocketEvent& e) { log.push_back("onEvent " + describe(e)); };
  socket->connect();
  engine->emit(WebSocketEvent::text("a"));
  engine->emit(WebSocketEvent::cancelled());
  EXPECT_TRUE(log.empty());  // delivered through the callback queue, never inline
  ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }));
  EXPECT_THAT(log,
              ::testing::ElementsAre("delegate text(a)", "onEvent text(a)", "delegate cancelled", "onEvent cancelled"));
}

TEST(WebSocketFacadeTest, EventAfterTheSocketIsGoneReachesNobody) {
  auto engine = std::make_shared<FakeEngine>();
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), engine);
  int delivered = 0;
  socket->onEvent = [&](const WebSocketEvent&) { ++delivered; };
  socket->connect();
  engine->emit(WebSocketEvent::text("queued before release"));
  socket.reset();
  engine->emit(WebSocketEvent::text("after release"));
  platform::dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(delivered, 0);
}

TEST(WebSocketFacadeTest, PingFlagOnlyAppliesToTheStandardEngine) {
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), std::make_shared<FakeEngine>());
  socket->setRespondToPingWithPong(false);
  EXPECT_TRUE(socket->respondToPingWithPong());

  auto standard = WebSocket::make(URLRequest(URL::parse("ws://h/")));
  EXPECT_TRUE(standard->respondToPingWithPong());
  standard->setRespondToPingWithPong(false);
  EXPECT_FALSE(standard->respondToPingWithPong());
}

}  // namespace
}  // namespace websocket
