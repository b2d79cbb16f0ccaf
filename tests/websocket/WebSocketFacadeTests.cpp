/*
 * Drives WebSocket without a network: a fake engine behind the facade records the calls it gets
 * and plays events back through the delegate it was given. Emitted events wait in the callback
 * queue, which runs on the main queue, so a test first emits on its own thread and then lets the
 * queue run with waitUntil or the main loop. This gap between emitting and delivering is what lets
 * the tests build a backlog and look at order, pieces, pausing and the release of the socket.
 */
#include <gmock/gmock.h>

#include <optional>

#include "platform/dispatch/Queue.hpp"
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
  // The completion is dropped without being run, so a test on this engine cannot wait for one.
  void write(Data data, FrameOpCode opcode, WriteCompletion) override { writes.emplace_back(opcode, data); }
  // Text goes into the same list as the other writes, as bytes, so the list shows the order of
  // calls across both overloads.
  void write(const std::string& string, WriteCompletion) override {
    writes.emplace_back(FrameOpCode::textFrame, toData(string));
  }

  // Each call is kept, not just the latest state, so a repeated pause or resume would show up in a
  // test.
  void setReadingPaused(bool paused) override { readingPaused.push_back(paused); }

  // Delivers on the caller's thread. The lock keeps the delegate alive during the call, and once
  // the delegate is gone the event is simply discarded.
  void emit(WebSocketEvent event) {
    if (auto d = delegate.lock()) d->didReceive(std::move(event));
  }

  std::weak_ptr<EngineDelegate> delegate;
  std::vector<URLRequest> started;
  std::vector<std::uint16_t> stops;
  int forceStops = 0;
  std::vector<std::pair<FrameOpCode, Data>> writes;
  std::vector<bool> readingPaused;
};

constexpr std::size_t mebibyte = 1024 * 1024;

// A binary message of `size` bytes (at least 4) that begins with its number.
WebSocketEvent numbered(std::uint32_t number, std::size_t size) {
  Data data(size, 'm');
  // The number goes in with its highest byte first: 1000 is 0x3E8 and becomes the bytes 0, 0, 3,
  // 232.
  for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
  return WebSocketEvent::binary(std::move(data));
}

// Reverses numbered, so the event must be binary with at least 4 bytes. The bytes are widened
// before the shift because a plain byte would become a signed int.
std::uint32_t numberOf(const WebSocketEvent& event) {
  const auto& data = event.as<WebSocketEvent::Binary>()->data;
  return static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
         static_cast<std::uint32_t>(data[2]) << 8 | data[3];
}

// Counts what a socket delivers and checks it comes in the order it was made.
struct Delivery {
  // The callback points at this object, so the object has to stay alive for as long as events can
  // be delivered.
  void attach(WebSocket& socket) {
    socket.onEvent = [this](const WebSocketEvent& event) {
      // Numbers start at 0 and must equal the count so far. After 0, 1, 3 the third message
      // already differs from 2, so a zero here also rules out lost and repeated messages.
      if (numberOf(event) != count) ++outOfOrder;
      ++count;
    };
  }
  std::size_t count = 0;
  std::size_t outOfOrder = 0;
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
  // The disconnect without a code arrives as 1000, the normal closure of the WebSocket protocol.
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
  // This event is already queued when the socket goes, while the second one is emitted when it is
  // gone; neither may reach the callback.
  engine->emit(WebSocketEvent::text("queued before release"));
  socket.reset();
  engine->emit(WebSocketEvent::text("after release"));
  // With no delivery to wait for, the loop is run until nothing is left, so a late event would
  // have had its chance.
  platform::dispatch::MainLoop::shared().runUntilIdle();
  EXPECT_EQ(delivered, 0);
}

// The events the engine produced while the callback queue was busy come in
// pieces: work queued behind the first piece runs before the rest.
TEST(WebSocketFacadeTest, WorkOnTheCallbackQueueGetsATurnBetweenPiecesOfABacklog) {
  struct Case {
    const char* name;
    std::size_t messageSize;
    std::uint32_t messages;
    std::size_t firstPiece;
  };
  // In the first case there must be more messages than one piece may hold. In the second a single
  // message already fills the byte limit, so the first piece is one message.
  const Case cases[] = {
      {"small messages, a piece by count", 16, 1000, WebSocket::maxEventsPerDelivery},
      {"large messages, a piece by bytes", WebSocket::maxBytesPerDelivery, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = std::make_shared<FakeEngine>();
    auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), engine);
    Delivery delivery;
    delivery.attach(*socket);
    socket->connect();
    for (std::uint32_t i = 0; i < c.messages; ++i) engine->emit(numbered(i, c.messageSize));
    std::optional<std::size_t> deliveredBeforeOtherWork;
    // Queued after the whole backlog was emitted, yet it must run right behind the first piece. It
    // writes to locals of this loop, so the wait below also covers it.
    platform::dispatch::Queue::main()->async([&] { deliveredBeforeOtherWork = delivery.count; });
    ASSERT_TRUE(waitUntil([&] { return delivery.count == c.messages && deliveredBeforeOtherWork; }));
    EXPECT_EQ(deliveredBeforeOtherWork, c.firstPiece);
    EXPECT_EQ(delivery.outOfOrder, 0u);
  }
}

// Past the bound the engine is asked to stop reading; once the callback queue
// has delivered all but half of the bound it reads again. Nothing is dropped.
TEST(WebSocketFacadeTest, ABacklogPastTheBoundPausesReadingUntilHalfOfItIsDelivered) {
  auto engine = std::make_shared<FakeEngine>();
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), engine);
  Delivery delivery;
  std::optional<std::size_t> deliveredAtResume;
  socket->onEvent = [&](const WebSocketEvent& event) {
    if (numberOf(event) != delivery.count) ++delivery.outOfOrder;
    ++delivery.count;
    // The resume is first noticed inside the next event's callback, after that event was counted,
    // hence one less.
    if (!deliveredAtResume && engine->readingPaused.size() == 2) deliveredAtResume = delivery.count - 1;
  };
  socket->connect();
  const std::uint32_t messages = 3 * WebSocket::maxPendingBytes / mebibyte;
  std::optional<std::uint32_t> emittedAtPause;
  for (std::uint32_t i = 0; i < messages; ++i) {
    engine->emit(numbered(i, mebibyte));
    if (!emittedAtPause && !engine->readingPaused.empty()) emittedAtPause = i + 1;
  }
  // The pause comes with the message that brings the waiting bytes up to the bound. The fake
  // engine goes on emitting after it, and those messages must arrive as well.
  EXPECT_EQ(emittedAtPause, WebSocket::maxPendingBytes / mebibyte);
  EXPECT_THAT(engine->readingPaused, ::testing::ElementsAre(true));

  ASSERT_TRUE(waitUntil([&] { return delivery.count == messages; }));
  EXPECT_EQ(delivery.outOfOrder, 0u);
  EXPECT_THAT(engine->readingPaused, ::testing::ElementsAre(true, false));
  ASSERT_TRUE(deliveredAtResume.has_value());
  const std::size_t waitingAtResume = (messages - *deliveredAtResume) * mebibyte;
  EXPECT_LE(waitingAtResume, WebSocket::maxPendingBytes / 2);
  // The resume may overshoot the half by less than two messages. If the bound were 16 MiB, 7 or 8
  // MiB would still wait, which is 41 or 40 of 48 messages delivered.
  EXPECT_GT(waitingAtResume, WebSocket::maxPendingBytes / 2 - 2 * mebibyte);
}

TEST(WebSocketFacadeTest, PingFlagOnlyAppliesToTheStandardEngine) {
  auto socket = WebSocket::make(URLRequest(URL::parse("ws://h/")), std::make_shared<FakeEngine>());
  socket->setRespondToPingWithPong(false);
  // The fake engine does not take the flag, so the setter has no effect and the getter still
  // answers true.
  EXPECT_TRUE(socket->respondToPingWithPong());

  auto standard = WebSocket::make(URLRequest(URL::parse("ws://h/")));
  EXPECT_TRUE(standard->respondToPingWithPong());
  standard->setRespondToPingWithPong(false);
  EXPECT_FALSE(standard->respondToPingWithPong());
}

}  // namespace
}  // namespace websocket
