// How long work posted to the network loop waits while one TLS stream is
// flooded with tiny records: the peer's 9,000 records of 7 bytes wait in the
// socket while the loop is held, then a task is posted at the stream's first
// read and timed until it runs. The stream's turn bounds that wait. The same
// flood is also read with no time bound on a turn (only its bytes and reads
// bound it), as the loop once did; its figures stand in the peer's column.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/Figure.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "platform/net/io/TcpStream.hpp"
#include "tests/support/LoopHold.hpp"
#include "tests/support/StreamPeer.hpp"
#include "tests/support/TestCertificates.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using platform::net::IoLoop;
using platform::net::StreamEvent;
using platform::net::TcpStream;

constexpr int records = 9000;
constexpr std::size_t recordSize = 7;
constexpr int rounds = 15;

struct Flood : std::enable_shared_from_this<Flood> {
  std::mutex mutex;
  std::condition_variable changed;
  bool connected = false;
  bool failed = false;
  std::size_t bytes = 0;
  std::optional<Clock::time_point> posted;
  std::optional<Clock::time_point> ran;

  void record(StreamEvent event) {
    std::lock_guard lock(mutex);
    switch (event.kind) {
      case StreamEvent::Kind::connected: connected = true; break;
      case StreamEvent::Kind::received:
        if (!posted) {
          posted = Clock::now();
          IoLoop::shared().post([self = shared_from_this()] {
            std::lock_guard inner(self->mutex);
            self->ran = Clock::now();
            self->changed.notify_all();
          });
        }
        bytes += event.data.size();
        break;
      case StreamEvent::Kind::failed: failed = true; break;
      default: break;
    }
    changed.notify_all();
  }
  template <typename Done>
  bool waitUntil(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return done() || failed; }) && !failed;
  }
};

// The wait of the posted task in milliseconds, or nothing when the round failed.
std::optional<double> floodOnce(const talvik::test::TestCertificates& certificates,
                                const TcpStream::ReadTuning& tuning) {
  talvik::test::StreamPeer peer(&certificates);
  auto flood = std::make_shared<Flood>();
  auto stream = TcpStream::make([flood](StreamEvent event) { flood->record(std::move(event)); });
  stream->tuneReading(tuning);
  stream->connect({
      .host = "127.0.0.1",
      .port = peer.port(),
      .useTLS = true,
      .verifyTrust = [](const auto&) { return true; },
      .configureSocket =
          [](int socket) {
            const int size = 1 << 20;
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
          },
  });
  std::optional<double> wait;
  if (peer.accept() && flood->waitUntil([&] { return flood->connected; })) {
    bool sent = true;
    {
      talvik::test::LoopHold hold;
      sent = hold.waitUntilHeld();
      for (int index = 0; index < records && sent; ++index) sent = peer.send(std::string(recordSize, 'a'));
      sent = sent && peer.waitUntilReceived();
    }
    if (sent && flood->waitUntil([&] { return flood->bytes == records * recordSize && flood->ran; })) {
      wait = std::chrono::duration<double, std::milli>(*flood->ran - *flood->posted).count();
    }
  }
  stream->disconnect();
  return wait;
}

struct Waits {
  std::vector<double> milliseconds;
  double median() {
    std::sort(milliseconds.begin(), milliseconds.end());
    return milliseconds[milliseconds.size() / 2];
  }
  double longest() const { return *std::max_element(milliseconds.begin(), milliseconds.end()); }
};

}  // namespace

int main() {
  // A peer that can no longer write while the loop is held would wait for ever.
  ::alarm(600);
  const talvik::test::TestCertificates certificates;
  const TcpStream::ReadTuning bounded;
  TcpStream::ReadTuning timeless;
  timeless.turnTime = std::chrono::hours(1);

  Waits ours;
  Waits withoutTimeBound;
  for (int round = 0; round < rounds; ++round) {
    auto first = floodOnce(certificates, bounded);
    auto second = floodOnce(certificates, timeless);
    if (!first || !second) {
      std::fprintf(stderr, "network_turn_bench: a flood did not come through\n");
      return 1;
    }
    ours.milliseconds.push_back(*first);
    withoutTimeBound.milliseconds.push_back(*second);
  }
  std::printf("posted task's wait during a flood of %d TLS records of %zu bytes, %d rounds:\n", records, recordSize,
              rounds);
  std::printf("  turn bounded in time:   median %.2f ms, longest %.2f ms\n", ours.median(), ours.longest());
  std::printf("  turn without time bound: median %.2f ms, longest %.2f ms\n", withoutTimeBound.median(),
              withoutTimeBound.longest());
  talvik::bench::Figure{"flood: posted task's longest wait", ours.longest(), withoutTimeBound.longest(), "ms",
                        "ours <= 10"}
      .print();
  talvik::bench::Figure{"flood: posted task's median wait", ours.median(), withoutTimeBound.median(), "ms"}.print();
  return 0;
}
