// How long work posted to the network loop waits while one TLS stream is
// flooded with tiny records: the peer's 9,000 records of 7 bytes wait in the
// socket while the loop is held, then a task is posted at the stream's first
// read and timed until it runs. The stream's turn bounds that wait. The same
// flood is also read with no time bound on a turn (only its bytes and reads
// bound it), as the loop once did; its figures stand in the peer's column.
//
// Then the same flood on 1, 3 and 8 streams at once: the posted task's wait is
// bounded by a round of the loop, however many streams share it. While the
// host runs its main loop: how late a chain of 1 ms main-queue delays fires
// while 0, 1 and 3 streams flood without pause (the host's idle wait is where
// the loop is served), and how long work posted to the network loop waits when
// the host's main queue turns busy, with and without a flooding stream.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/Figure.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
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

platform::net::StreamOptions floodOptions(std::uint16_t port) {
  return {
      .host = "127.0.0.1",
      .port = port,
      .useTLS = true,
      .verifyTrust = [](const auto&) { return true; },
      .configureSocket =
          [](int socket) {
            const int size = 1 << 20;
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
          },
  };
}

// `count` TLS peers, each with its connected stream, reading into one Flood.
struct FloodedStreams {
  std::vector<std::unique_ptr<talvik::test::StreamPeer>> peers;
  std::vector<std::shared_ptr<TcpStream>> streams;
  std::shared_ptr<Flood> flood = std::make_shared<Flood>();
  std::atomic<int> connected{0};

  FloodedStreams(const talvik::test::TestCertificates& certificates, int count, const TcpStream::ReadTuning& tuning) {
    for (int index = 0; index < count; ++index) {
      peers.push_back(std::make_unique<talvik::test::StreamPeer>(&certificates));
      auto stream = TcpStream::make([this, flood = flood](StreamEvent event) {
        if (event.kind == StreamEvent::Kind::connected) {
          ++connected;
          return;
        }
        flood->record(std::move(event));
      });
      stream->tuneReading(tuning);
      stream->connect(floodOptions(peers.back()->port()));
      streams.push_back(std::move(stream));
    }
  }
  ~FloodedStreams() {
    for (auto& stream : streams) stream->disconnect();
  }
  bool accept() {
    for (auto& peer : peers)
      if (!peer->accept()) return false;
    for (int wait = 0; wait < 3000 && connected < static_cast<int>(peers.size()); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return connected == static_cast<int>(peers.size());
  }
};

// The wait of the posted task in milliseconds while `streams` streams are
// flooded at once, or nothing when the round failed.
std::optional<double> floodOnce(const talvik::test::TestCertificates& certificates,
                                const TcpStream::ReadTuning& tuning, int streams = 1) {
  FloodedStreams flooded(certificates, streams, tuning);
  auto& flood = flooded.flood;
  std::optional<double> wait;
  if (flooded.accept()) {
    bool sent = true;
    {
      talvik::test::LoopHold hold;
      sent = hold.waitUntilHeld();
      for (auto& peer : flooded.peers) {
        for (int index = 0; index < records && sent; ++index) sent = peer->send(std::string(recordSize, 'a'));
        sent = sent && peer->waitUntilReceived();
      }
    }
    const std::size_t all = static_cast<std::size_t>(streams) * records * recordSize;
    if (sent && flood->waitUntil([&] { return flood->bytes == all && flood->ran; })) {
      wait = std::chrono::duration<double, std::milli>(*flood->ran - *flood->posted).count();
    }
  }
  return wait;
}

using platform::dispatch::MainLoop;
using platform::dispatch::Queue;

// Peers that send tiny TLS records without pause until stopped.
class EndlessFlood {
public:
  EndlessFlood(const talvik::test::TestCertificates& certificates, int streams)
      : flooded_(certificates, streams, TcpStream::ReadTuning{}) {}
  ~EndlessFlood() { stop(); }
  bool start() {
    if (!flooded_.accept()) return false;
    for (auto& peer : flooded_.peers) {
      senders_.emplace_back([this, peer = peer.get()] {
        while (!stopped_ && peer->send(std::string(recordSize, 'a'))) {
        }
      });
    }
    return true;
  }
  void stop() {
    stopped_ = true;
    for (auto& sender : senders_) sender.join();
    senders_.clear();
  }

private:
  FloodedStreams flooded_;
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> senders_;
};

// Serves the main loop as a host does until its work stops it.
void hostUntilStopped() { MainLoop::shared().run(); }

// Median lateness in ms of a chain of 1 ms main-queue delays on an idle run().
std::optional<double> mainDelayLateness(const talvik::test::TestCertificates& certificates, int streams) {
  constexpr int links = 100;
  EndlessFlood flood(certificates, streams);
  if (streams > 0 && !flood.start()) return std::nullopt;
  std::vector<double> lateness;
  Clock::time_point dueAt;
  std::function<void()> scheduleLink = [&] {
    dueAt = Clock::now() + std::chrono::milliseconds(1);
    Queue::main()->asyncAfter(std::chrono::milliseconds(1), [&] {
      lateness.push_back(std::chrono::duration<double, std::milli>(Clock::now() - dueAt).count());
      if (lateness.size() < links)
        scheduleLink();
      else
        MainLoop::shared().stop();
    });
  };
  Queue::main()->async(scheduleLink);
  hostUntilStopped();
  flood.stop();
  std::sort(lateness.begin(), lateness.end());
  return lateness[links / 2];
}

// How long work posted to the network loop waits when the host's main queue
// turns busy (for 60 ms), in ms.
std::optional<double> postedAsTheHostTurnsBusy(const talvik::test::TestCertificates& certificates, int streams) {
  EndlessFlood flood(certificates, streams);
  if (streams > 0 && !flood.start()) return std::nullopt;
  std::atomic<bool> ran{false};
  Clock::time_point postedAt;
  Clock::time_point ranAt;
  std::function<void()> busy;
  // The host waits once, serving the network loop, then turns busy.
  Queue::main()->asyncAfter(std::chrono::milliseconds(5), [&] {
    const auto busyUntil = Clock::now() + std::chrono::milliseconds(60);
    postedAt = Clock::now();
    IoLoop::shared().post([&] {
      ranAt = Clock::now();
      ran = true;
    });
    busy = [&busy, busyUntil] {
      if (Clock::now() < busyUntil)
        Queue::main()->async(busy);
      else
        MainLoop::shared().stop();
    };
    Queue::main()->async(busy);
  });
  hostUntilStopped();
  for (int wait = 0; wait < 1000 && !ran; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  flood.stop();
  if (!ran) return std::nullopt;
  return std::chrono::duration<double, std::milli>(ranAt - postedAt).count();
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

  for (const int streams : {1, 3, 8}) {
    Waits waits;
    for (int round = 0; round < rounds; ++round) {
      auto wait = floodOnce(certificates, bounded, streams);
      if (!wait) {
        std::fprintf(stderr, "network_turn_bench: a flood of %d streams did not come through\n", streams);
        return 1;
      }
      waits.milliseconds.push_back(*wait);
    }
    std::printf("posted task's wait while %d streams flood: median %.2f ms, longest %.2f ms\n", streams,
                waits.median(), waits.longest());
    const std::string name = "flood of " + std::to_string(streams) + " streams: posted task's ";
    talvik::bench::Figure{name + "longest wait", waits.longest(), {}, "ms", "ours <= 10"}.print();
    talvik::bench::Figure{name + "median wait", waits.median(), {}, "ms"}.print();
  }

  MainLoop::shared().bindToCurrentThread();
  for (const int streams : {0, 1, 3}) {
    Waits late;
    for (int round = 0; round < 5; ++round) {
      auto lateness = mainDelayLateness(certificates, streams);
      if (!lateness) {
        std::fprintf(stderr, "network_turn_bench: the streams did not connect\n");
        return 1;
      }
      late.milliseconds.push_back(*lateness);
    }
    std::printf("chain of 1 ms main-queue delays on an idle host, %d streams flooding: late by %.3f ms (median)\n",
                streams, late.median());
    talvik::bench::Figure{"idle host, " + std::to_string(streams) + " streams flooding: 1 ms main delay late by",
                          late.median(), {}, "ms", "ours <= 1"}
        .print();
  }
  for (const int streams : {0, 1}) {
    Waits waits;
    for (int round = 0; round < rounds; ++round) {
      auto wait = postedAsTheHostTurnsBusy(certificates, streams);
      if (!wait) {
        std::fprintf(stderr, "network_turn_bench: posted work did not run\n");
        return 1;
      }
      waits.milliseconds.push_back(*wait);
    }
    std::printf("posted as the host turns busy, %d streams flooding: median %.2f ms, longest %.2f ms\n", streams,
                waits.median(), waits.longest());
    const std::string name = "host turns busy, " + std::to_string(streams) + " streams flooding: posted task's ";
    talvik::bench::Figure{name + "median wait", waits.median(), {}, "ms", "ours <= 2"}.print();
    talvik::bench::Figure{name + "longest wait", waits.longest(), {}, "ms"}.print();
  }
  return 0;
}
