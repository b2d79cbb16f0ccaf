// Writes from several threads and delivery to the caller's queue, against the
// `ws` server on 127.0.0.1.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "tests/support/NodePeer.hpp"
#include "tests/websocket/EventRecorder.hpp"
#include "websocket/WSCompression.hpp"

namespace websocket {
namespace {

using test::EventRecorder;
using test::waitUntil;
using Event = WebSocketEvent;

// Shares one `ws` server process among the tests of a suite, while each test gets its own socket
// and recorder.
class WebSocketThreadingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer = std::make_unique<talvik::test::NodePeer>("tests/support/peers/ws-peer.js"); }
  static void TearDownTestSuite() { peer.reset(); }

  // Compression is offered only when a handler is passed; a null pointer leaves it out.
  std::shared_ptr<WebSocket> makeSocket(const std::string& path, bool compress = false) {
    auto request = URLRequest(URL::parse(peer->url(path)), 5.0);
    return WebSocket::make(request, nullptr, compress ? std::make_shared<WSCompression>() : nullptr);
  }
  // Returns with the connection open and its event recorded, so recorder.events[0] is Connected
  // and the echoes follow it.
  void openRecorded(const std::string& path, bool compress = false) {
    socket = makeSocket(path, compress);
    recorder.attach(*socket);
    socket->connect();
    ASSERT_TRUE(recorder.waitFor<Event::Connected>()) << ::testing::PrintToString(recorder.events);
  }
  // Builds a new list on each call, leaving out events that are not texts.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& event : recorder.events) {
      if (auto* text = event.as<Event::Text>()) out.push_back(text->string);
    }
    return out;
  }

  static std::unique_ptr<talvik::test::NodePeer> peer;
  std::shared_ptr<WebSocket> socket;
  EventRecorder recorder;
};

std::unique_ptr<talvik::test::NodePeer> WebSocketThreadingTest::peer;

class ConcurrentWritesTest : public WebSocketThreadingTest, public ::testing::WithParamInterface<bool> {};

// Each thread's messages come back complete and in the order it wrote them; a
// compressed stream stays readable, so no two frames were interleaved.
TEST_P(ConcurrentWritesTest, EveryThreadsMessagesArriveInItsOrder) {
  // The path and the client's compression setting have to go together.
  openRecorded(GetParam() ? "/deflate" : "/echo", GetParam());
  constexpr int threads = 4;
  constexpr int perThread = 250;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < perThread; ++i) {
        // The message carries its thread and number, then 0 to 600 bytes of padding. Thread 2 with
        // i = 8 writes "2:8" and 100 times x, so frames of different length compete.
        socket->write(std::to_string(t) + ":" + std::to_string(i) + std::string(i % 7 * 100, 'x'));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Echoes of different threads may mix freely, so only the total of 1000 is awaited here.
  ASSERT_TRUE(waitUntil([&] { return texts().size() >= threads * perThread; }, 30.0))
      << texts().size() << " of " << threads * perThread;
  // The number expected next from each thread. A lost, repeated or swapped message makes the
  // comparison below fail.
  std::vector<int> next(threads, 0);
  for (const auto& text : texts()) {
    const int t = std::stoi(text.substr(0, text.find(':')));
    // stoi stops at the first character that is no digit, so the padding doesn't matter.
    const int i = std::stoi(text.substr(text.find(':') + 1));
    ASSERT_EQ(i, next[t]) << "thread " << t;
    ++next[t];
  }
  EXPECT_EQ(recorder.count<Event::ErrorEvent>(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, ConcurrentWritesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("Compressed") : std::string("Plain");
                         });

TEST_F(WebSocketThreadingTest, EventsRunOnTheGivenQueueInOrder) {
  socket = makeSocket("/echo");
  auto queue = platform::dispatch::Queue::makeSerial("test.websocket.callbacks");
  // Set before connect(), so the Connected event goes to this queue too.
  socket->callbackQueue = queue;
  std::mutex mutex;
  std::vector<std::string> seen;
  // The handler only raises a flag, and the test thread checks it at the end.
  std::atomic<bool> offQueue{false};
  socket->onEvent = [&](const Event& event) {
    if (!queue->isCurrent()) offQueue = true;
    std::lock_guard lock(mutex);
    // Shortened for Connected, and the texts keep their full description for the comparison below.
    seen.push_back(event.is<Event::Connected>() ? "connected" : describe(event));
  };
  socket->connect();
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return seen.size();
  };
  ASSERT_TRUE(waitUntil([&] { return count() == 1; }));
  for (int i = 0; i < 100; ++i) socket->write(std::to_string(i));
  ASSERT_TRUE(waitUntil([&] { return count() == 101; }));
  EXPECT_FALSE(offQueue);
  // Locked only now, because count() takes the same mutex.
  std::lock_guard lock(mutex);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(seen[static_cast<std::size_t>(i) + 1], describe(Event::text(std::to_string(i))));
}

TEST_F(WebSocketThreadingTest, NothingArrivesAfterTheSocketIsReleased) {
  socket = makeSocket("/echo");
  // Watches the socket without keeping it alive.
  std::weak_ptr<WebSocket> weak = socket;
  bool connected = false;
  int texts = 0;
  socket->onEvent = [&](const Event& event) {
    if (event.is<Event::Connected>()) connected = true;
    if (!event.is<Event::Text>()) return;
    ++texts;
    // Releases the socket from inside its own handler. The echoes still on their way must then be
    // dropped, although the handler's captures are still valid.
    socket.reset();  // the last strong reference, in the middle of a burst of echoes
  };
  socket->connect();
  ASSERT_TRUE(waitUntil([&] { return connected; }));
  // The handler runs on the main loop, which is not running here, so `socket` can't be reset
  // during these writes.
  for (int i = 0; i < 50; ++i) socket->write(std::to_string(i));
  ASSERT_TRUE(waitUntil([&] { return texts > 0; }));
  // The condition never holds. The call just lets the main loop run for 0.3 seconds, so that a
  // late event would be counted.
  waitUntil([] { return false; }, 0.3);
  EXPECT_EQ(texts, 1);
  // Shows that no pending delivery still holds the socket.
  EXPECT_TRUE(weak.expired());
}

TEST_F(WebSocketThreadingTest, SlowHandlerDelaysDeliveryButLosesNothing) {
  openRecorded("/echo");
  // Takes over from the recorder's handler after Connected was stored, and so has to record the
  // events itself.
  socket->onEvent = [this](const Event& event) {
    recorder.events.push_back(event);
    // The second event is the first echo. Only that one sleeps, while the other echoes pile up
    // behind it.
    if (recorder.events.size() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  for (int i = 0; i < 200; ++i) socket->write(std::to_string(i));
  ASSERT_TRUE(waitUntil([&] { return texts().size() == 200; }, 20.0)) << texts().size();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(texts()[static_cast<std::size_t>(i)], std::to_string(i));
}

}  // namespace
}  // namespace websocket
