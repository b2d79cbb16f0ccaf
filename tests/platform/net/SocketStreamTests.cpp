// The pull-style stream against a loopback listener: what arrives before the
// peer closes is all read before the end, and a closed stream goes quiet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/SocketStream.hpp"
#include "platform/net/io/TcpListener.hpp"

namespace platform::net {
namespace {

using Event = SocketStream::Event;

// Runs the main loop while it waits, up to ten seconds. The condition is checked while stream
// events arrive on another queue, so it has to lock whatever it reads.
bool waitUntil(const std::function<bool()>& done) { return dispatch::MainLoop::shared().runUntil(done, 10.0); }

// Events and bytes as the stream's queue saw them; a reader that takes at most
// `chunk` bytes per event, so that the stream has to come back for the rest.
struct Reader {
  explicit Reader(std::size_t readChunk) : chunk(readChunk) {}

  // The lock is held over both the event and its read. Whoever sees an event through count
  // therefore also finds the bytes taken for it and for the events before it. The mutex is not
  // recursive, so nothing in here may call count.
  void handle(SocketStream& stream, Event event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
    if (event != Event::hasBytesAvailable) return;
    std::vector<std::uint8_t> buffer(chunk);
    const long count = stream.read(buffer.data(), buffer.size());
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
  }
  std::size_t count(Event wanted) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), wanted));
  }

  const std::size_t chunk;
  std::mutex mutex;
  std::vector<Event> events;
  std::vector<std::uint8_t> bytes;
};

// Accepts one connection, sends `payload` on it and closes it.
std::shared_ptr<TcpListener> sendingListener(std::vector<std::uint8_t> payload) {
  // The handler keeps its own copy of the payload because it runs after this function has
  // returned. It makes the socket blocking so that send can wait for buffer space instead of
  // stopping at a full buffer.
  auto listener = TcpListener::make([payload](int socket) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
    ::send(socket, payload.data(), payload.size(), MSG_NOSIGNAL);
    ::close(socket);
  });
  // Port 0 lets the system pick a free port, which the tests read back with port(). This is EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(listener->listen("127.0.0.1", 0), std::nullopt);
  return listener;
}

std::shared_ptr<SocketStream> openStream(std::uint16_t port, const std::shared_ptr<Reader>& reader) {
  auto stream = SocketStream::make("127.0.0.1", port, false);
  // The handler belongs to the stream, so a strong pointer in it could keep the stream alive
  // through itself. Once the test has dropped the stream, lock() yields null and the event is
  // ignored.
  std::weak_ptr<SocketStream> weak = stream;
  stream->open(dispatch::Queue::makeSerial("socket-stream-test"), [weak, reader](Event event) {
    if (auto self = weak.lock()) reader->handle(*self, event);
  });
  return stream;
}

TEST(SocketStreamTest, EverythingSentBeforeThePeerClosesIsReadThenTheEndComesOnce) {
  std::vector<std::uint8_t> payload(20'000);
  // Values repeat every 256 bytes, and 1000 is no multiple of that: each chunk starts 232 further
  // on than the last, so a lost or swapped chunk shows in the comparison.
  for (std::size_t index = 0; index < payload.size(); ++index) payload[index] = static_cast<std::uint8_t>(index);
  auto listener = sendingListener(payload);
  auto reader = std::make_shared<Reader>(1000);
  auto stream = openStream(listener->port(), reader);

  ASSERT_TRUE(waitUntil([&] { return reader->count(Event::endEncountered) == 1; }));
  // The mutex is held to the end of the test, so the checks below look at the events directly;
  // calling reader->count here would lock it twice.
  std::lock_guard lock(reader->mutex);
  EXPECT_EQ(reader->events.front(), Event::openCompleted);
  EXPECT_EQ(reader->events.back(), Event::endEncountered);
  EXPECT_EQ(std::count(reader->events.begin(), reader->events.end(), Event::errorOccurred), 0);
  EXPECT_EQ(reader->bytes, payload);
  EXPECT_EQ(stream->peerTrust(), std::nullopt);
  listener->stop();
}

TEST(SocketStreamTest, ARefusedConnectionIsOneErrorEvent) {
  auto listener = TcpListener::make([](int socket) { ::close(socket); });
  ASSERT_EQ(listener->listen("127.0.0.1", 0), std::nullopt);
  const std::uint16_t port = listener->port();
  // Listening first and then stopping yields a port that was free a moment ago and now has nobody
  // accepting on it.
  listener->stop();
  listener.reset();

  auto reader = std::make_shared<Reader>(1000);
  auto stream = openStream(port, reader);
  ASSERT_TRUE(waitUntil([&] { return reader->count(Event::errorOccurred) == 1; }));
  EXPECT_TRUE(stream->error().has_value());
  EXPECT_EQ(reader->count(Event::openCompleted), 0u);
  const std::uint8_t byte = 1;
  EXPECT_EQ(stream->write(&byte, 1), -1);
}

TEST(SocketStreamTest, AClosedStreamReportsNothingMoreAndTakesNoWrites) {
  std::mutex mutex;
  int accepted = -1;
  auto listener = TcpListener::make([&](int socket) {
    std::lock_guard lock(mutex);
    accepted = socket;
  });
  ASSERT_EQ(listener->listen("127.0.0.1", 0), std::nullopt);
  auto reader = std::make_shared<Reader>(1000);
  auto stream = openStream(listener->port(), reader);
  // Either side may finish first, so both are awaited: the accepted socket is needed for the late
  // send, and the open event must be recorded before the close.
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return accepted >= 0 && reader->count(Event::openCompleted) == 1;
  }));

  stream->close();
  const std::uint8_t byte = 1;
  EXPECT_EQ(stream->write(&byte, 1), -1);
  EXPECT_FALSE(stream->waitForSpace(std::chrono::milliseconds(10)));
  {
    std::lock_guard lock(mutex);
    ::send(accepted, "late", 4, MSG_NOSIGNAL);
    ::close(accepted);
  }
  // The condition never holds, so the loop runs for the whole 0.3 seconds. That gives the late
  // bytes and the peer's close time to cause events, if the stream still reported them.
  dispatch::MainLoop::shared().runUntil([] { return false; }, 0.3);
  std::lock_guard lock(reader->mutex);
  EXPECT_EQ(reader->events, std::vector<Event>{Event::openCompleted});
  listener->stop();
}

}  // namespace
}  // namespace platform::net
