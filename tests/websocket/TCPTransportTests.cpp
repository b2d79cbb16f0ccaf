#include <gmock/gmock.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/io/LwsStream.hpp"
#include "tests/support/LoopHold.hpp"
#include "tests/support/NodePeer.hpp"
#include "tests/support/StreamPeer.hpp"
#include "tests/support/TestCertificates.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/TCPTransport.hpp"

namespace websocket {
namespace {

using namespace std::chrono_literals;

// Records transport states from the network thread.
class StateRecorder : public TransportEventClient {
public:
  struct Read {
    Data bytes;
    std::chrono::steady_clock::time_point at;
  };

  void connectionChanged(ConnectionState state) override {
    std::lock_guard lock(mutex_);
    if (auto* r = state.as<ConnectionState::Receive>()) reads_.push_back({r->data, std::chrono::steady_clock::now()});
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
  std::vector<Read> reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ConnectionState> states_;
  std::vector<Read> reads_;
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

// A TCP listener on 127.0.0.1 that never says anything: connects complete in
// the backlog, and stay there unless taken.
class SilentListener {
public:
  SilentListener() { fd_ = listenOnLoopback(4, port_); }
  ~SilentListener() {
    for (const int connection : taken_) ::close(connection);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Accepts the connections waiting in the backlog, to make room for more, and
  // keeps them open.
  void takeWaiting() {
    pollfd waiting{fd_, POLLIN, 0};
    while (::poll(&waiting, 1, 0) > 0) {
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection < 0) return;
      taken_.push_back(connection);
    }
  }

private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> taken_;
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
  talvik::test::LoopHold hold;
  transport->disconnect();
  bool completed = false;
  transport->write(toData("late"), [&](std::optional<Error>) { completed = true; });
  EXPECT_FALSE(recorder->states().back().is<ConnectionState::Cancelled>());
  hold.release();
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Cancelled>());
  EXPECT_FALSE(completed);
}

// The engine takes each `cancelled` as the end of its connect; a second one would
// end the connect that follows.
TEST_F(TCPTransportTest, ASecondDisconnectBeforeTheFirstIsReportedAddsNoCancelled) {
  SilentListener listener;
  const auto url = *URL::parse("ws://127.0.0.1:" + std::to_string(listener.port()) + "/");
  transport->connect(url, 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  // The stream's own `cancelled` waits on the network thread behind the hold.
  talvik::test::LoopHold hold;
  transport->disconnect();
  transport->disconnect();
  hold.release();
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Cancelled>());
  transport->connect(url, 5.0, nullptr);
  const auto connects = [](const auto& states) {
    return std::count_if(states.begin(), states.end(),
                         [](const auto& s) { return s.template is<ConnectionState::Connected>(); });
  };
  ASSERT_TRUE(recorder->waitUntil([&](const auto& states) { return connects(states) == 2; }));
  const auto states = recorder->states();
  EXPECT_EQ(std::count(states.begin(), states.end(), ConnectionState::cancelled()), 1);
  transport->disconnect();
}

std::string kindOf(const ConnectionState& state) {
  if (state.is<ConnectionState::Connected>()) return "connected";
  if (state.is<ConnectionState::Cancelled>()) return "cancelled";
  if (state.is<ConnectionState::Failed>()) return "failed";
  if (state.is<ConnectionState::PeerClosed>()) return "peerClosed";
  return "other";
}

// A caller that connects again right after disconnect() takes the next
// `cancelled` as the old connection's end; one that came after the new
// connection's first state would end the new connection instead.
struct ReconnectCase {
  std::string name;
  bool toNoHost;          // the new connect cannot even start
  std::string firstState;  // what the new connect reports first
};

void PrintTo(const ReconnectCase& c, std::ostream* out) { *out << c.name; }

class TCPTransportReconnectTest : public TCPTransportTest, public ::testing::WithParamInterface<ReconnectCase> {};

TEST_P(TCPTransportReconnectTest, TheOldConnectionsEndComesBeforeTheNewConnectsFirstState) {
  SilentListener listener;
  const auto url = *URL::parse("ws://127.0.0.1:" + std::to_string(listener.port()) + "/");
  const auto next = GetParam().toNoHost ? *URL::parse("ws:/no-host") : url;
  const auto kindsFrom = [](std::size_t first, const std::vector<ConnectionState>& states) {
    std::vector<std::string> kinds;
    for (auto it = states.begin() + static_cast<std::ptrdiff_t>(first); it < states.end(); ++it) {
      kinds.push_back(kindOf(*it));
    }
    return kinds;
  };
  const auto count = [](const std::vector<std::string>& kinds, const std::string& kind) {
    return std::count(kinds.begin(), kinds.end(), kind);
  };
  const std::vector<std::string> expected{"cancelled", GetParam().firstState};

  // Many rounds: which end comes first is a race the transport must settle.
  constexpr int rounds = 150;
  int disconnects = 0;
  std::vector<int> misordered;
  for (int round = 0; round < rounds; ++round) {
    listener.takeWaiting();
    if (round == 0 || GetParam().toNoHost) {
      // A connect to no host is replaced, without a disconnect, by one to the listener.
      const auto before = recorder->states().size();
      transport->connect(url, 5.0, nullptr);
      ASSERT_TRUE(recorder->waitUntil(
          [&](const auto& states) { return count(kindsFrom(before, states), "connected") == 1; }))
          << "round " << round;
    }
    const auto before = recorder->states().size();
    transport->disconnect();
    ++disconnects;
    transport->connect(next, 5.0, nullptr);
    ASSERT_TRUE(recorder->waitUntil([&](const auto& states) {
      const auto kinds = kindsFrom(before, states);
      return count(kinds, "cancelled") >= 1 && count(kinds, GetParam().firstState) >= 1;
    })) << "round " << round;
    if (kindsFrom(before, recorder->states()) != expected) misordered.push_back(round);
  }
  EXPECT_THAT(misordered, ::testing::IsEmpty()) << misordered.size() << " of " << rounds << " rounds misordered";

  // No connect ended more than once, and a replaced one not at all.
  transport->disconnect();
  ++disconnects;
  ASSERT_TRUE(recorder->waitUntil(
      [&](const auto& states) { return count(kindsFrom(0, states), "cancelled") >= disconnects; }));
  const auto kinds = kindsFrom(0, recorder->states());
  EXPECT_EQ(count(kinds, "cancelled"), disconnects);
  EXPECT_EQ(count(kinds, "other"), 0);
  EXPECT_EQ(kinds.back(), "cancelled");
}

INSTANTIATE_TEST_SUITE_P(NextConnect, TCPTransportReconnectTest,
                         ::testing::Values(ReconnectCase{"ToTheListener", false, "connected"},
                                           ReconnectCase{"ToNoHost", true, "failed"}),
                         [](const auto& testCase) { return testCase.param.name; });

// Whatever stream carries it, a connection replaced by a connect without a
// disconnect says nothing more: a `cancelled` of its own would end the
// connection that replaced it.
struct StreamCase {
  std::string name;
  platform::net::ByteStream::Factory makeStream;  // none: the network thread's own
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class TCPTransportReplaceTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TCPTransportReplaceTest, AReplacedConnectionEndsWithoutACancelled) {
  SilentListener listener;
  auto transport = GetParam().makeStream ? std::make_shared<TCPTransport>(GetParam().makeStream)
                                         : std::make_shared<TCPTransport>();
  auto recorder = std::make_shared<StateRecorder>();
  transport->registerDelegate(recorder);
  const auto url = *URL::parse("ws://127.0.0.1:" + std::to_string(listener.port()) + "/");
  const auto count = [](const std::vector<ConnectionState>& states, const ConnectionState& state) {
    return std::count(states.begin(), states.end(), state);
  };
  const auto connectAndWait = [&](long connects) {
    transport->connect(url, 5.0, nullptr);
    return recorder->waitUntil(
        [&](const auto& states) { return count(states, ConnectionState::connected()) == connects; });
  };
  ASSERT_TRUE(connectAndWait(1));
  ASSERT_TRUE(connectAndWait(2));
  transport->disconnect();
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Cancelled>());
  // By the time a third connection is up, a late end of the first has come.
  ASSERT_TRUE(connectAndWait(3));
  std::vector<std::string> kinds;
  for (const auto& state : recorder->states()) kinds.push_back(kindOf(state));
  EXPECT_THAT(kinds, ::testing::ElementsAre("connected", "connected", "cancelled", "connected"));
  transport->disconnect();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TCPTransportReplaceTest,
    ::testing::Values(StreamCase{"NetworkThread", nullptr},
                      StreamCase{"ServiceThread",
                                 [](const platform::net::StreamOptions&, platform::net::ByteStream::EventHandler handler) {
                                   return platform::net::LwsStream::make(std::move(handler));
                                 }}),
    [](const auto& testCase) { return testCase.param.name; });

// A connect that waits for an old connection's end starts once every end is
// reported: also when the old connection had already ended on its own, and
// when the waiting connect is itself disconnected before it could start.
TEST_F(TCPTransportTest, AConnectWaitingBehindEndsStartsOnceTheyAreReported) {
  int hangingUpPort = 0;
  const int hangingUp = listenOnLoopback(1, hangingUpPort);
  transport->connect(*URL::parse("ws://127.0.0.1:" + std::to_string(hangingUpPort) + "/"), 5.0, nullptr);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  ::close(::accept(hangingUp, nullptr, nullptr));
  ::close(hangingUp);
  ASSERT_TRUE(recorder->waitFor<ConnectionState::PeerClosed>());

  SilentListener listener;
  const auto url = *URL::parse("ws://127.0.0.1:" + std::to_string(listener.port()) + "/");
  {
    // No end is reported before all four calls are made.
    talvik::test::LoopHold hold;
    ASSERT_TRUE(hold.waitUntilHeld());
    transport->disconnect();
    transport->connect(url, 5.0, nullptr);
    transport->disconnect();
    transport->connect(url, 5.0, nullptr);
  }
  ASSERT_TRUE(recorder->waitUntil([](const auto& states) {
    return std::count(states.begin(), states.end(), ConnectionState::connected()) == 2;
  }));
  std::vector<std::string> kinds;
  for (const auto& state : recorder->states()) kinds.push_back(kindOf(state));
  EXPECT_THAT(kinds, ::testing::ElementsAre("connected", "peerClosed", "cancelled", "cancelled", "connected"));
  transport->disconnect();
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

// A connection made to take a burst in a few reads: while reads keep finding
// data, each waits `burstDelay` after the one before.
class TCPTransportBurstTest : public ::testing::TestWithParam<bool> {
protected:
  static constexpr auto burstDelay = 200ms;

  static void SetUpTestSuite() { certificates = std::make_unique<talvik::test::TestCertificates>(); }
  static void TearDownTestSuite() { certificates.reset(); }

  void SetUp() override {
    peer = std::make_unique<talvik::test::StreamPeer>(GetParam() ? certificates.get() : nullptr);
    transport->registerDelegate(recorder);
    transport->setBurstReadDelay(burstDelay);
    // Any certificate: this is about reading, not trust.
    transport->connect(*URL::parse(peer->url()), 5.0, std::make_shared<FoundationSecurity>(true));
    ASSERT_TRUE(peer->accept());
    ASSERT_TRUE(recorder->waitFor<ConnectionState::Connected>());
  }

  std::string received() {
    std::string bytes;
    for (const auto& read : recorder->reads()) bytes.append(read.bytes.begin(), read.bytes.end());
    return bytes;
  }
  bool waitForBytes(std::size_t count) {
    return recorder->waitUntil(
        [&](const auto& states) {
          std::size_t total = 0;
          for (const auto& state : states) {
            if (auto* r = state.template as<ConnectionState::Receive>()) total += r->data.size();
          }
          return total >= count;
        },
        30s);
  }
  // A read goes on while data keeps coming (with TLS record after record):
  // the next message is sent once the read that took the last one is over,
  // soon enough for the reads to count as a burst.
  void letTheReadEnd() { std::this_thread::sleep_for(burstDelay / 10); }
  // Sends `text` and waits for it; the time since the read before it.
  std::chrono::steady_clock::duration sendAndTimeItsRead(const std::string& text) {
    letTheReadEnd();
    const auto before = recorder->reads();
    const auto expected = received().size() + text.size();
    EXPECT_TRUE(peer->send(text));
    EXPECT_TRUE(waitForBytes(expected));
    const auto after = recorder->reads();
    if (before.empty() || after.empty()) return {};
    return after.back().at - before.back().at;
  }

  static std::unique_ptr<talvik::test::TestCertificates> certificates;
  std::unique_ptr<talvik::test::StreamPeer> peer;
  std::shared_ptr<TCPTransport> transport = std::make_shared<TCPTransport>();
  std::shared_ptr<StateRecorder> recorder = std::make_shared<StateRecorder>();
};

std::unique_ptr<talvik::test::TestCertificates> TCPTransportBurstTest::certificates;

TEST_P(TCPTransportBurstTest, ReadsThatWaitDuringABurstLoseNothing) {
  // Messages sent one at a time, each soon after the one before was read: a
  // read that came quickly behind another makes the next one wait.
  std::string sent;
  std::chrono::steady_clock::duration longestWait{};
  for (int message = 0; message < 4; ++message) {
    const std::string text = "single " + std::to_string(message) + ";";
    sent += text;
    longestWait = std::max(longestWait, sendAndTimeItsRead(text));
  }
  EXPECT_GE(longestWait, burstDelay) << "no read waited";

  // A flood of small messages, sent while reading waits, is taken in a few
  // reads: few of the gaps between its reads are burst waits.
  letTheReadEnd();
  const auto readsBefore = recorder->reads().size();
  for (int message = 0; message < 2000; ++message) {
    const std::string text = "message " + std::to_string(message) + ";";
    ASSERT_TRUE(peer->send(text));
    sent += text;
  }
  ASSERT_TRUE(waitForBytes(sent.size()));
  const auto reads = recorder->reads();
  std::size_t waits = 0;
  for (std::size_t i = std::max<std::size_t>(readsBefore, 1); i < reads.size(); ++i) {
    if (reads[i].at - reads[i - 1].at >= burstDelay / 2) ++waits;
  }
  // Taken a few records at a time, the flood would wait over a hundred times.
  EXPECT_LT(waits, 50u) << "the flood took many waits";
  sent += "after the burst";
  ASSERT_TRUE(peer->send("after the burst"));
  ASSERT_TRUE(waitForBytes(sent.size()));
  EXPECT_EQ(received(), sent);
  peer->close();
  EXPECT_TRUE(recorder->waitFor<ConnectionState::PeerClosed>());
}

TEST_P(TCPTransportBurstTest, TheEndOfTheStreamDuringAWaitComesAfterEveryByte) {
  // Messages one at a time until one is read soon enough behind the one
  // before: the next read waits, and the end of the stream comes meanwhile.
  std::string sent;
  for (int message = 0; message < 10; ++message) {
    const std::string text = "message " + std::to_string(message) + ";";
    sent += text;
    const auto sinceThePreviousRead = sendAndTimeItsRead(text);
    if (message > 0 && sinceThePreviousRead < burstDelay * 3 / 2) break;
  }
  letTheReadEnd();
  ASSERT_TRUE(peer->send("last words"));
  peer->close();
  sent += "last words";
  ASSERT_TRUE(recorder->waitFor<ConnectionState::PeerClosed>());

  const auto reads = recorder->reads();
  ASSERT_GE(reads.size(), 2u);
  EXPECT_GE(reads.back().at - reads[reads.size() - 2].at, burstDelay) << "the last words were read without a wait";
  EXPECT_EQ(received(), sent);
  const auto states = recorder->states();
  EXPECT_TRUE(states.back().is<ConnectionState::PeerClosed>());
  EXPECT_TRUE(std::none_of(states.begin(), states.end(),
                           [](const auto& s) { return s.template is<ConnectionState::Failed>(); }));
}

INSTANTIATE_TEST_SUITE_P(Streams, TCPTransportBurstTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "TLS" : "Plain"; });

}  // namespace
}  // namespace websocket
