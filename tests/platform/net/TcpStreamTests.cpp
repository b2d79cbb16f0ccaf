// One stream's turn in the network loop ends at its bounds: work posted to the
// loop meanwhile runs before the stream reads on, and every byte still comes,
// in order, also when TLS holds decrypted bytes the socket no longer shows.
// A turn that ends at a bound with nothing left to read ends a read as one
// that found no more does.
#include <gmock/gmock.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/io/IoLoop.hpp"
#include "platform/net/io/TcpStream.hpp"
#include "tests/support/LoopHold.hpp"
#include "tests/support/StreamPeer.hpp"
#include "tests/support/TestCertificates.hpp"

namespace platform::net {
namespace {

using namespace std::chrono_literals;

// What the stream delivered, and how much of it had come when a task posted
// to the loop at its first read ran.
struct Delivery {
  std::mutex mutex;
  std::condition_variable changed;
  bool connected = false;
  std::string bytes;
  std::vector<std::chrono::steady_clock::time_point> readTimes;
  std::optional<std::size_t> bytesWhenPostedWorkRan;
  std::optional<std::string> failure;

  static void record(const std::shared_ptr<Delivery>& delivery, StreamEvent event) {
    std::lock_guard lock(delivery->mutex);
    switch (event.kind) {
      case StreamEvent::Kind::connected: delivery->connected = true; break;
      case StreamEvent::Kind::received:
        if (delivery->bytes.empty()) IoLoop::shared().post([delivery] { delivery->notePostedWork(); });
        delivery->bytes.append(event.data.begin(), event.data.end());
        delivery->readTimes.push_back(std::chrono::steady_clock::now());
        break;
      case StreamEvent::Kind::failed: delivery->failure = event.error->message; break;
      default: break;
    }
    delivery->changed.notify_all();
  }
  void notePostedWork() {
    std::lock_guard lock(mutex);
    bytesWhenPostedWorkRan = bytes.size();
    changed.notify_all();
  }
  bool waitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return done() || failure.has_value(); }) && !failure;
  }
};

struct TurnCase {
  const char* name;
  bool tls;
  TcpStream::ReadTuning tuning;
  std::size_t messageSize;  // with TLS one record each
  int messages;
  std::size_t firstTurn;  // bytes read before the posted work runs
};

void PrintTo(const TurnCase& turnCase, std::ostream* out) { *out << turnCase.name; }

// A turn that ends only at the one bound `bound` sets.
TcpStream::ReadTuning onlyBound(const std::function<void(TcpStream::ReadTuning&)>& bound) {
  TcpStream::ReadTuning tuning{.turnBytes = std::numeric_limits<std::size_t>::max(),
                               .turnReads = std::numeric_limits<int>::max(),
                               .turnTime = std::chrono::hours(1)};
  bound(tuning);
  return tuning;
}

const std::vector<TurnCase> turnCases = {
    {"TlsByReads", true, onlyBound([](auto& t) { t.turnReads = 16; }), 7, 200, 16 * 7},
    {"TlsByBytes", true, onlyBound([](auto& t) { t.turnBytes = 70; }), 7, 200, 70},
    {"TlsByTime", true, onlyBound([](auto& t) { t.turnTime = 0ns; }), 7, 200, 7},
    // OpenSSL takes every record from the socket in its first read; the rest
    // must be read without the socket turning readable again.
    {"TlsReadingAheadByReads", true, onlyBound([](auto& t) {
       t.tlsReadAhead = true;
       t.turnReads = 3;
     }),
     7, 60, 3 * 7},
    {"PlainByTime", false, onlyBound([](auto& t) { t.turnTime = 0ns; }), 50'000, 2, TcpStream::maxReadSize},
};

// A tuned stream connected to a peer on 127.0.0.1.
class TcpStreamTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { certificates = std::make_unique<talvik::test::TestCertificates>(); }
  static void TearDownTestSuite() { certificates.reset(); }
  void TearDown() override {
    if (stream) stream->disconnect();
  }

  // Any certificate: this is about reading, not trust.
  void connect(bool tls, const TcpStream::ReadTuning& tuning, std::chrono::microseconds burstReadDelay = {}) {
    peer = std::make_unique<talvik::test::StreamPeer>(tls ? certificates.get() : nullptr);
    stream =
        TcpStream::make([delivery = delivery](StreamEvent event) { Delivery::record(delivery, std::move(event)); });
    stream->tuneReading(tuning);
    stream->connect({
        .host = "127.0.0.1",
        .port = peer->port(),
        .useTLS = tls,
        .verifyTrust = [](const ServerTrust&) { return true; },
        // Room for everything the peer sends while the loop is held.
        .configureSocket =
            [](int socket) {
              const int size = 1 << 20;
              ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            },
        .burstReadDelay = burstReadDelay,
    });
    ASSERT_TRUE(peer->accept());
    ASSERT_TRUE(delivery->waitUntil([&] { return delivery->connected; }));
  }

  static std::unique_ptr<talvik::test::TestCertificates> certificates;
  std::unique_ptr<talvik::test::StreamPeer> peer;
  std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
  std::shared_ptr<TcpStream> stream;
};

std::unique_ptr<talvik::test::TestCertificates> TcpStreamTest::certificates;

class TcpStreamTurnTest : public TcpStreamTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TcpStreamTurnTest, WorkPostedDuringAFloodRunsAfterOneTurnAndEveryByteComesInOrder) {
  const auto& turnCase = GetParam();
  connect(turnCase.tls, turnCase.tuning);

  std::string sent;
  {
    talvik::test::LoopHold hold;
    ASSERT_TRUE(hold.waitUntilHeld());
    for (int message = 0; message < turnCase.messages; ++message) {
      std::string text = std::to_string(message) + ":";
      text.resize(turnCase.messageSize, static_cast<char>('a' + message % 26));
      ASSERT_TRUE(peer->send(text));
      sent += text;
    }
    ASSERT_TRUE(peer->waitUntilReceived());
  }
  // Nothing more comes from the socket from here on.
  ASSERT_TRUE(delivery->waitUntil([&] {
    return delivery->bytes.size() >= sent.size() && delivery->bytesWhenPostedWorkRan.has_value();
  })) << "got "
      << delivery->bytes.size() << " of " << sent.size() << " bytes";
  std::lock_guard lock(delivery->mutex);
  EXPECT_TRUE(delivery->bytes == sent) << "bytes lost or reordered";
  EXPECT_EQ(delivery->bytesWhenPostedWorkRan, turnCase.firstTurn) << "of " << sent.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Bounds, TcpStreamTurnTest, ::testing::ValuesIn(turnCases),
                         [](const auto& info) { return info.param.name; });

struct CutCase {
  const char* name;
  TcpStream::ReadTuning tuning;
};

void PrintTo(const CutCase& cutCase, std::ostream* out) { *out << cutCase.name; }

// Each TLS read takes one record, and these bounds end the turn right after it.
const std::vector<CutCase> cutCases = {
    {"TlsByReads", onlyBound([](auto& t) { t.turnReads = 1; })},
    {"TlsByBytes", onlyBound([](auto& t) { t.turnBytes = 1; })},
    {"TlsByTime", onlyBound([](auto& t) { t.turnTime = 0ns; })},
};

class TcpStreamBurstTest : public TcpStreamTest, public ::testing::WithParamInterface<CutCase> {
protected:
  static constexpr std::chrono::microseconds burstDelay = 200ms;
};

// Messages one at a time, each soon after the one before was read: a read
// close behind another makes the next one wait, also when the turn ended at
// its bound right after taking the last record.
TEST_P(TcpStreamBurstTest, AReadCutByItsTurnAfterTheLastRecordStillPausesTheBurst) {
  connect(true, GetParam().tuning, burstDelay);
  std::string sent;
  for (int message = 0; message < 4; ++message) {
    // Soon enough for the reads to count as a burst.
    std::this_thread::sleep_for(burstDelay / 10);
    const std::string text = "message " + std::to_string(message) + ";";
    ASSERT_TRUE(peer->send(text));
    sent += text;
    ASSERT_TRUE(delivery->waitUntil([&] { return delivery->bytes.size() >= sent.size(); }));
  }
  std::lock_guard lock(delivery->mutex);
  EXPECT_EQ(delivery->bytes, sent);
  std::chrono::steady_clock::duration longestWait{};
  for (std::size_t read = 1; read < delivery->readTimes.size(); ++read)
    longestWait = std::max(longestWait, delivery->readTimes[read] - delivery->readTimes[read - 1]);
  EXPECT_GE(longestWait, burstDelay) << "no read waited; the longest gap was "
                                     << std::chrono::duration<double, std::milli>(longestWait).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Cuts, TcpStreamBurstTest, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace platform::net
