#include <gmock/gmock.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/net/io/IoLoop.hpp"
#include "tests/support/NodePeer.hpp"
#include "websocket/TCPTransport.hpp"

namespace websocket {
namespace {

using namespace std::chrono_literals;

// Records transport states from the network thread.
class StateRecorder : public TransportEventClient {
public:
  void connectionChanged(ConnectionState state) override {
    std::lock_guard lock(mutex_);
    states_.push_back(std::move(state));
    changed_.notify_all();
  }
  bool waitUntil(const std::function<bool(const std::vector<ConnectionState>&)>& done,
                 std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(states_); });
  }
  template <class Case>
  bool waitFor(std::chrono::milliseconds limit = 10s) {
    return waitUntil(
        [](const auto& states) {
          return std::any_of(states.begin(), states.end(), [](const auto& s) { return s.template is<Case>(); });
        },
        limit);
  }
  std::vector<ConnectionState> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ConnectionState> states_;
};

// A listening socket on 127.0.0.1 with a port of the system's choosing.
int listenOnLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// A TCP listener on 127.0.0.1 that never accepts: connects complete in the
// backlog and then nothing is ever said.
class SilentListener {
public:
  SilentListener() { fd_ = listenOnLoopback(4, port_); }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP listener on 127.0.0.1 whose one connection is read only when asked.
class LateReader {
public:
  LateReader() { listener_ = listenOnLoopback(1, port_); }
  ~LateReader() {
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }
  int port() const { return port_; }
  // Everything until `count` bytes came or nothing came for ten seconds.
  Data read(std::size_t count) {
    if (connection_ < 0) connection_ = ::accept(listener_, nullptr, nullptr);
    const timeval limit{10, 0};
    ::setsockopt(connection_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Data bytes(count);
    std::size_t got = 0;
    while (got < count) {
      const auto n = ::recv(connection_, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

private:
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
};

class TCPTransportTest : public ::testing::Test {
protected:
  void SetUp() override { transport->registerDelegate(recorder); }
  std::shared_ptr<TCPTransport> transport = std::make_shared<TCPTransport>();
  std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
};

TEST(TCPTransportTimeout, IsTheRequestTimeoutRoundedUpToWholeSeconds) {
  EXPECT_EQ(TCPTransport::connectionTimeout(0.2), 1s);
  EXPECT_EQ(TCPTransport::connectionTimeout(5.0), 5s);
  EXPECT_EQ(TCPTransport::connectionTimeout(5.01), 6s);
}

TEST_F(TCPTransportTest, ReadsArriveInPiecesOfAtMost64KiB) {
  talvik::test::NodePeer peer("tests/support/peers/ws-peer.js");
  transport->connect(*URL::parse(peer.url("/")), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  const std::string upgrade =
      "GET /big?size=300000 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  std::mutex m;
  std::condition_variable cv;
  bool written = false;
  transport->write(toData(upgrade), [&](std::optional<Error> error) {
    EXPECT_FALSE(error);
    std::lock_guard lock(m);
    written = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return written; }));
  }
  const auto receivedBytes = [](const std::vector<ConnectionState>& states) {
    std::size_t total = 0;
    for (const auto& state : states) {
      if (auto* r = state.as<ConnectionState::Receive>()) total += r->data.size();
    }
    return total;
  };
  ASSERT_TRUE(recorder->waitUntil([&](const auto& states) { return receivedBytes(states) > 300'000; }));
  const auto states = recorder->states();
  for (const auto& state : states) {
    if (auto* r = state.as<ConnectionState::Receive>()) {
      EXPECT_LE(r->data.size(), platform::net::TcpStream::maxReadSize);
    }
  }
  const auto total = receivedBytes(states);
  EXPECT_GT(total, 300'000u);  // the 101 head, the frame header and the payload
}

TEST_F(TCPTransportTest, UnusableURLFailsAndStillEndsInCancelled) {
  transport->connect(*URL::parse("ws:/no-host"), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Failed>());
  EXPECT_EQ(recorder->states()[0], ConnectionState::failed(TCPTransportError::invalidRequest()));
  transport->disconnect();
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Cancelled>());
}

TEST_F(TCPTransportTest, TLSHandshakeWithoutAnswerTimesOut) {
  SilentListener listener;
  transport->connect(*URL::parse("wss://127.0.0.1:" + std::to_string(listener.port()) + "/"), 0.2, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Failed>(5s));
  const auto states = recorder->states();
  const auto* failed = states.back().as<ConnectionState::Failed>();
  ASSERT_TRUE(failed && failed->error);
  EXPECT_EQ(std::get<NetworkError>(*failed->error).kind, NetworkError::Kind::timedOut);
}

TEST_F(TCPTransportTest, AfterDisconnectWritesAreDroppedAndCancelledFollowsAsynchronously) {
  SilentListener listener;
  transport->connect(*URL::parse("ws://127.0.0.1:" + std::to_string(listener.port()) + "/"), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  // Held on the network thread, so that nothing it reports can slip in before the checks below.
  std::mutex gate;
  std::unique_lock hold(gate);
  platform::net::IoLoop::shared().post([&] { std::lock_guard wait(gate); });
  transport->disconnect();
  bool completed = false;
  transport->write(toData("late"), [&](std::optional<Error>) { completed = true; });
  EXPECT_FALSE(recorder->states().back().is<ConnectionState::Cancelled>());
  hold.unlock();
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Cancelled>());
  EXPECT_FALSE(completed);
}

// A write that waits behind a busy socket keeps its buffer; only a sent one
// goes back to the shelf for the next write.
TEST_F(TCPTransportTest, ABufferIsShelvedOnlyOnceAllOfItIsSent) {
  LateReader peer;
  transport->connect(*URL::parse("ws://127.0.0.1:" + std::to_string(peer.port()) + "/"), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  auto shelf = std::make_shared<platform::net::WriteBufferShelf>(std::size_t{64} << 20);
  // More than the socket buffers of both ends hold while nobody reads.
  Data first(std::size_t{32} << 20);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i % 253);
  transport->writeAndShelve(first, nullptr, shelf);
  transport->writeAndShelve(toData("tail"), nullptr, shelf);
  EXPECT_EQ(shelf->take().capacity(), 0u);

  Data expected = first;
  expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
  EXPECT_TRUE(peer.read(expected.size()) == expected);
  Data kept;
  for (int i = 0; i < 1000 && kept.capacity() == 0; ++i) {
    kept = shelf->take();
    if (kept.capacity() == 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_GE(kept.capacity(), first.size());
}

// A connection that waits between the reads of a burst still takes every
// byte, in order, reads on after the burst, and hears the peer's close.
TEST_F(TCPTransportTest, ReadsThatWaitDuringABurstLoseNothing) {
  int port = 0;
  const int listener = listenOnLoopback(1, port);
  transport->setBurstReadDelay(1ms);
  transport->connect(*URL::parse("ws://127.0.0.1:" + std::to_string(port) + "/"), 5.0, nullptr);
  const int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  const auto received = [](const std::vector<ConnectionState>& states) {
    Data bytes;
    for (const auto& state : states) {
      if (auto* r = state.as<ConnectionState::Receive>()) bytes.insert(bytes.end(), r->data.begin(), r->data.end());
    }
    return bytes;
  };
  const auto receivedAll = [&](std::size_t count) {
    return recorder->waitUntil([&](const auto& states) { return received(states).size() >= count; });
  };
  Data sent;
  for (int message = 0; message < 2000; ++message) {
    const Data bytes = toData("message " + std::to_string(message) + ";");
    ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), static_cast<long>(bytes.size()));
    sent.insert(sent.end(), bytes.begin(), bytes.end());
  }
  ASSERT_TRUE(receivedAll(sent.size()));
  const Data last = toData("after the burst");
  ASSERT_EQ(::send(peer, last.data(), last.size(), 0), static_cast<long>(last.size()));
  sent.insert(sent.end(), last.begin(), last.end());
  ASSERT_TRUE(receivedAll(sent.size()));
  EXPECT_TRUE(received(recorder->states()) == sent);
  ::close(peer);
  ::close(listener);
  EXPECT_TRUE(recorder->waitFor<ConnectionState::PeerClosed>());
}

}  // namespace
}  // namespace websocket
