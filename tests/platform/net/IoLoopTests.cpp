// Who serves the network loop: the host's thread while it runs the main loop,
// the network thread while it does not or is busy; and how streams that flood
// share a round of it with posted work and the main queue's deadlines.
#include <gmock/gmock.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "platform/net/io/TcpStream.hpp"
#include "tests/support/LoopHold.hpp"
#include "tests/support/StreamPeer.hpp"
#include "tests/support/TestCertificates.hpp"

namespace platform::net {
namespace {

using namespace std::chrono_literals;
using dispatch::MainLoop;

// Posts to the network loop and reports the thread the task ran on.
class LoopProbe {
public:
  void post() {
    IoLoop::shared().post([this] {
      std::lock_guard lock(mutex_);
      thread_ = std::this_thread::get_id();
      ran_ = true;
      changed_.notify_all();
    });
  }
  bool ran() {
    std::lock_guard lock(mutex_);
    return ran_;
  }
  // Blocks without running the main loop.
  bool waitBlocking(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ran_; });
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ran_ = false;
  std::thread::id thread_;
};

TEST(IoLoopServing, TheHostServesWhileItRunsItsLoopAndTheNetworkThreadOtherwise) {
  ASSERT_TRUE(MainLoop::isMainThread());
  IoLoop::shared();  // from now on the host waits in the network loop
  LoopProbe hosted;
  int checks = 0;
  // Posted once the host has idled in the loop at least once.
  ASSERT_TRUE(MainLoop::shared().runUntil(
      [&] {
        if (++checks == 3) hosted.post();
        return hosted.ran();
      },
      5.0));
  EXPECT_EQ(hosted.thread(), std::this_thread::get_id());

  LoopProbe unhosted;
  unhosted.post();
  ASSERT_TRUE(unhosted.waitBlocking(5s));
  EXPECT_NE(unhosted.thread(), std::this_thread::get_id());
}

TEST(IoLoopServing, AHostTaskThatWaitsForNetworkWorkDoesNotDeadlock) {
  LoopProbe probe;
  bool waited = false;
  bool posted = false;
  const auto blockingTask = [&] {
    probe.post();
    // The host is busy here; the network thread takes over after a moment.
    waited = probe.waitBlocking(5s);
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(MainLoop::shared().runUntil(
      [&] {
        // Only after the host has served long enough for the network thread to fall asleep.
        if (!posted && std::chrono::steady_clock::now() - start > 200ms) {
          posted = true;
          dispatch::Queue::main()->async(blockingTask);
        }
        return probe.ran() && waited;
      },
      10.0));
  EXPECT_NE(probe.thread(), std::this_thread::get_id());
}

// Runs the work through runIfIdle(), trying again while the loop is busy.
void runWhileIdle(const IoLoop::Task& work) {
  while (!IoLoop::shared().runIfIdle(work)) std::this_thread::sleep_for(1ms);
}

// Runs the main loop until something stops it, `act` running on another thread
// meanwhile; a watchdog ends a run that missed its wake-up, so that the test
// fails instead of hanging. True when the run ended without the watchdog.
bool runMainLoopWhile(const std::function<void()>& act) {
  std::atomic<bool> returned{false};
  std::atomic<bool> rescued{false};
  std::thread other([&act] {
    std::this_thread::sleep_for(50ms);
    act();
  });
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(10ms);
    if (returned) return;
    rescued = true;
    MainLoop::shared().stop();
    IoLoop::shared().post([] {});
  });
  MainLoop::shared().run();
  returned = true;
  other.join();
  watchdog.join();
  return !rescued;
}

TEST(IoLoopServing, APostFromAnotherThreadWakesTheHostFromItsWait) {
  IoLoop::shared();  // the host now waits in the network loop
  // The other thread posts on its own, or as work run in the loop's place.
  const std::vector<std::pair<const char*, std::function<void(const IoLoop::Task&)>>> posters = {
      {"plain", [](const IoLoop::Task& post) { post(); }},
      {"in the loop's place", runWhileIdle},
  };
  for (const auto& [name, poster] : posters) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(runMainLoopWhile(
        [&poster = poster] { poster([] { dispatch::Queue::main()->async([] { MainLoop::shared().stop(); }); }); }));
  }
}

TEST(IoLoopServing, AMainPostFromTheServingNetworkThreadWakesTheHostWaitingForItsTurn) {
  IoLoop::shared();  // the host now waits in the network loop
  const bool woken = runMainLoopWhile([] {
    dispatch::Queue::main()->async([] {
      // Busy long enough for the network thread to take the sockets over.
      std::this_thread::sleep_for(60ms);
      IoLoop::shared().post([] {
        // Meanwhile the host is back and waits for its turn to serve.
        std::this_thread::sleep_for(40ms);
        dispatch::Queue::main()->async([] { MainLoop::shared().stop(); });
      });
    });
  });
  EXPECT_TRUE(woken) << "the host missed a post made while the network thread served";
}

TEST(IoLoopServing, AMainTimerSetByNetworkWorkTheHostRunsEndsItsWait) {
  IoLoop::shared();  // the host now waits in the network loop, so it runs the posted work
  const bool woken = runMainLoopWhile([] {
    IoLoop::shared().post(
        [] { dispatch::Queue::main()->asyncAfter(std::chrono::milliseconds(1), [] { MainLoop::shared().stop(); }); });
  });
  EXPECT_TRUE(woken) << "the waiting host missed the main loop's new timer";
}

TEST(IoLoopServing, WorkRunInTheWaitingLoopsPlaceRunsHereAndItsTimerWakesTheLoop) {
  LoopProbe settled;  // the network thread serves and waits from here on
  settled.post();
  ASSERT_TRUE(settled.waitBlocking(5s));
  std::thread::id ranOn;
  LoopProbe timer;
  runWhileIdle([&] {
    ranOn = std::this_thread::get_id();
    EXPECT_TRUE(IoLoop::shared().isLoopThread());
    IoLoop::shared().addTimer(10ms, [&timer] { timer.post(); });
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(IoLoop::shared().isLoopThread());
  EXPECT_TRUE(timer.waitBlocking(5s)) << "the waiting loop missed the new timer";
}

// Held only by a timer's closure; when it goes it cancels one timer of the
// loop and adds another, as a transfer's last reference does with its timers.
class LastReferenceWithTimers {
public:
  LastReferenceWithTimers(IoLoop::TimerId toCancel, LoopProbe& added) : toCancel_(toCancel), added_(added) {}
  ~LastReferenceWithTimers() {
    IoLoop::shared().cancelTimer(toCancel_);
    IoLoop::shared().addTimer(10ms, [&added = added_] { added.post(); });
  }
  LastReferenceWithTimers(const LastReferenceWithTimers&) = delete;
  LastReferenceWithTimers& operator=(const LastReferenceWithTimers&) = delete;

private:
  IoLoop::TimerId toCancel_;
  LoopProbe& added_;
};

TEST(IoLoopTimers, AClosureLetGoCancelsAndAddsTimersOfTheSameLoop) {
  // The closure is let go when its timer is cancelled, or after it fired.
  const std::vector<std::pair<const char*, bool>> endings = {{"cancelled", true}, {"fired", false}};
  for (const auto& [name, cancelled] : endings) {
    SCOPED_TRACE(name);
    auto otherFired = std::make_shared<std::atomic<bool>>(false);
    LoopProbe added;
    runWhileIdle([&, cancelled = cancelled] {
      auto& loop = IoLoop::shared();
      const auto other = loop.addTimer(40ms, [otherFired] { *otherFired = true; });
      auto held = std::make_shared<LastReferenceWithTimers>(other, added);
      const auto timer = loop.addTimer(cancelled ? 1h : 0ms, [held] {});
      held.reset();
      if (cancelled) loop.cancelTimer(timer);
    });
    ASSERT_TRUE(added.waitBlocking(5s)) << "the timer added while the closure went never fired";
    std::this_thread::sleep_for(80ms);
    EXPECT_FALSE(*otherFired) << "the timer cancelled while the closure went still fired";
  }
}

using SteadyClock = std::chrono::steady_clock;
constexpr std::size_t recordSize = 7;

// TLS peers, each with a connected stream that counts what it reads; a task
// is posted to the network loop at the first read of any of them.
class FloodedStreams {
public:
  explicit FloodedStreams(int count) {
    for (int index = 0; index < count; ++index) {
      peers_.push_back(std::make_unique<talvik::test::StreamPeer>(&certificates()));
      auto stream = TcpStream::make([state = state_, index](StreamEvent event) { state->record(index, event); });
      stream->connect({
          .host = "127.0.0.1",
          .port = peers_.back()->port(),
          .useTLS = true,
          .verifyTrust = [](const ServerTrust&) { return true; },
          // Room for everything a peer sends while the loop is held.
          .configureSocket =
              [](int socket) {
                const int size = 1 << 20;
                ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
              },
      });
      streams_.push_back(std::move(stream));
    }
    for (auto& peer : peers_) EXPECT_TRUE(peer->accept());
    EXPECT_TRUE(state_->waitUntil([&] { return state_->connected == peers_.size(); }));
  }
  ~FloodedStreams() {
    stopFlooding();
    for (auto& stream : streams_) stream->disconnect();
  }

  // Every peer sends `records` tiny records while the loop is held, so that
  // all streams are ready at once when it is released.
  void floodWhileHeld(int records) {
    talvik::test::LoopHold hold;
    ASSERT_TRUE(hold.waitUntilHeld());
    for (auto& peer : peers_) {
      for (int index = 0; index < records; ++index) ASSERT_TRUE(peer->send(std::string(recordSize, 'a')));
      ASSERT_TRUE(peer->waitUntilReceived());
    }
  }
  // Every peer sends tiny records without pause until stopFlooding().
  void floodWithoutPause() {
    for (auto& peer : peers_) {
      senders_.emplace_back([this, peer = peer.get()] {
        while (!stopped_ && peer->send(std::string(recordSize, 'a'))) {
        }
      });
    }
  }
  void stopFlooding() {
    stopped_ = true;
    for (auto& sender : senders_) sender.join();
    senders_.clear();
  }
  bool waitUntilRead(std::size_t bytes) {
    return state_->waitUntil([&] { return state_->bytes == bytes && state_->postedRan; });
  }
  // The turns streams had from the read that posted the task until the task
  // ran: the stream, and its share of the loop's round when the turn began.
  struct Turn {
    int stream;
    double share;
  };
  std::vector<Turn> turnsBeforePostedTask() {
    std::lock_guard lock(state_->mutex);
    return state_->turnsBeforePosted;
  }
  // Reads of all streams at `from` or later and before `until`.
  std::size_t readsBetween(SteadyClock::time_point from, SteadyClock::time_point until) {
    std::lock_guard lock(state_->mutex);
    const auto& at = state_->readAt;
    return static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), until) -
                                    std::lower_bound(at.begin(), at.end(), from));
  }

private:
  struct State : std::enable_shared_from_this<State> {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t connected = 0;
    std::size_t bytes = 0;
    bool posted = false;
    bool postedRan = false;
    std::vector<Turn> turnsBeforePosted;
    std::vector<SteadyClock::time_point> readAt;  // in order: one thread serves at a time

    void record(int stream, const StreamEvent& event) {
      std::lock_guard lock(mutex);
      if (event.kind == StreamEvent::Kind::connected) ++connected;
      if (event.kind == StreamEvent::Kind::received) {
        if (!posted) {
          posted = true;
          IoLoop::shared().post([self = shared_from_this()] {
            std::lock_guard inner(self->mutex);
            self->postedRan = true;
            self->changed.notify_all();
          });
        }
        // A stream's reads follow one another within its turn.
        if (!postedRan && (turnsBeforePosted.empty() || turnsBeforePosted.back().stream != stream))
          turnsBeforePosted.push_back({stream, IoLoop::shared().turnShare()});
        bytes += event.data.size();
        readAt.push_back(SteadyClock::now());
      }
      changed.notify_all();
    }
    bool waitUntil(const std::function<bool()>& done) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, 30s, done);
    }
  };

  static const talvik::test::TestCertificates& certificates() {
    static const talvik::test::TestCertificates shared;
    return shared;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::unique_ptr<talvik::test::StreamPeer>> peers_;
  std::vector<std::shared_ptr<TcpStream>> streams_;
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> senders_;
};

// Eight streams flooded at once, each with more than a turn's worth of reads:
// work posted at the first read waits for one round of the loop, which the
// streams share, not for a turn of each. Before it runs each stream has at
// most one turn, and those turns are given parts of one round (given whole
// turns, their shares would add up to eight); every byte still comes.
TEST(IoLoopRounds, WorkPostedWhileManyStreamsFloodWaitsOneRoundNotATurnOfEach) {
  constexpr int streams = 8;
  constexpr int records = 2000;
  FloodedStreams flooded(streams);
  flooded.floodWhileHeld(records);
  ASSERT_TRUE(flooded.waitUntilRead(streams * records * recordSize)) << "a stream was not read to its end";
  const auto turns = flooded.turnsBeforePostedTask();
  ASSERT_FALSE(turns.empty());
  std::set<int> hadATurn;
  double shares = 0;
  std::string all;
  for (const auto& turn : turns) {
    EXPECT_TRUE(hadATurn.insert(turn.stream).second) << "stream " << turn.stream << " had a second turn first";
    shares += turn.share;
    all += std::to_string(turn.stream) + ": " + std::to_string(turn.share) + " ";
  }
  // The n-th of the round's pieces gets at most 1/(pieces left) of it.
  EXPECT_LT(shares, streams / 2.0) << all;
}

// A chain of 1 ms main-queue delays on a host whose idle wait serves four
// flooding streams: the wait ends at the main queue's deadline, not after a
// turn of every stream. Past a deadline each stream left in the round reads
// once more at most, and so may a stream's bytes held from its turn; a turn of
// each would be hundreds of reads.
TEST(IoLoopRounds, TheHostsIdleWaitKeepsTheMainQueuesDeadlinesWhileStreamsFlood) {
  constexpr std::size_t links = 30;
  constexpr std::size_t streams = 4;
  FloodedStreams flooded(streams);
  flooded.floodWithoutPause();
  std::vector<std::pair<SteadyClock::time_point, SteadyClock::time_point>> dueAndRan;
  SteadyClock::time_point dueAt;
  std::function<void()> scheduleLink = [&] {
    dispatch::Queue::main()->asyncAfter(1ms, [&] {
      dueAndRan.emplace_back(dueAt, SteadyClock::now());
      if (dueAndRan.size() < links)
        scheduleLink();
      else
        MainLoop::shared().stop();
    });
    // Read after the call: the loop's own deadline is no later.
    dueAt = SteadyClock::now() + 1ms;
  };
  dispatch::Queue::main()->async(scheduleLink);
  ASSERT_TRUE(runMainLoopWhile([] {}));
  flooded.stopFlooding();
  ASSERT_EQ(dueAndRan.size(), links);
  std::vector<std::size_t> readsLate;
  for (const auto& [due, ran] : dueAndRan) readsLate.push_back(flooded.readsBetween(due, ran));
  std::string all;
  for (const auto reads : readsLate) all += std::to_string(reads) + " ";
  std::sort(readsLate.begin(), readsLate.end());
  EXPECT_GT(flooded.readsBetween(dueAndRan.front().first, dueAndRan.back().second), 0u) << "the streams did not flood";
  EXPECT_LE(readsLate[links / 2], 2 * streams) << "reads past each deadline: " << all;
}

// Work posted to the network loop by a host task that then keeps the host
// busy: nobody serves the loop, and the network thread, asleep until it would
// take the sockets over, must be woken for it. Left to the takeover alarm it
// waits 20 ms every time, and finds the work when that alarm rings.
TEST(IoLoopRounds, WorkPostedAsTheHostTurnsBusyWakesTheNetworkThread) {
  IoLoop::shared();  // the host now waits in the network loop
  constexpr std::size_t tries = 7;
  const auto leftBefore = IoLoop::shared().postsLeftToTakeover();
  for (std::size_t attempt = 0; attempt < tries; ++attempt) {
    std::atomic<bool> ran{false};
    // After a wait in the network loop, as between the bursts of a chat.
    dispatch::Queue::main()->asyncAfter(5ms, [&] {
      IoLoop::shared().post([&] { ran = true; });
      // A guard against a hang, not a figure: the alarm rings within this.
      const auto postedAt = SteadyClock::now();
      while (!ran && SteadyClock::now() - postedAt < 5s) {
      }
      MainLoop::shared().stop();
    });
    runMainLoopWhile([] {});
    ASSERT_TRUE(ran);
  }
  EXPECT_EQ(IoLoop::shared().postsLeftToTakeover() - leftBefore, 0u) << "of " << tries << " posts";
}

}  // namespace
}  // namespace platform::net
