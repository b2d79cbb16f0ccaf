#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Group.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/ProcessExit.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/dispatch/ThreadPool.hpp"
#include "platform/dispatch/Timer.hpp"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

// Records events from any thread.
struct Log {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(events, {});
  }
};

class DispatchTest : public ::testing::Test {
protected:
  VirtualClock clock;
  Log log;
  MainLoop& loop = MainLoop::shared();
};

TEST_F(DispatchTest, MainAsyncNeverRunsInline) {
  bool ran = false;
  Queue::main()->async([&] { ran = true; });
  Queue::main()->asyncAfter(0s, [&] { log.add("after zero"); });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(log.take().empty());
  clock.runUntilIdle();
  EXPECT_TRUE(ran);
  EXPECT_EQ(log.take(), std::vector<std::string>{"after zero"});
}

TEST_F(DispatchTest, MainSyncFromMainThreadRunsInline) {
  bool ran = false;
  Queue::main()->sync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(DispatchTest, DelayedWorkRunsByDeadlineThenSubmissionOrder) {
  auto main = Queue::main();
  main->asyncAfter(800ms, [&] { log.add("800 ms"); });
  main->asyncAfter(50ms, [&] { log.add("50 ms a"); });
  main->asyncAfter(50ms, [&] { log.add("50 ms b"); });
  main->asyncAfter(50ms, [&] { log.add("50 ms c"); });
  clock.advance(0.049);
  EXPECT_TRUE(log.take().empty());
  clock.advance(0.001);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"50 ms a", "50 ms b", "50 ms c"}));
  clock.advance(1.0);
  EXPECT_EQ(log.take(), std::vector<std::string>{"800 ms"});
}

TEST_F(DispatchTest, AdvanceFiresAtTheDeadlineTimeAndOnTheRightQueue) {
  auto serial = Queue::makeSerial("com.talvik.test");
  std::vector<double> firedAt;
  serial->asyncAfter(seconds(1.5), [&] {
    firedAt.push_back(toSeconds(Clock::now()));
    EXPECT_FALSE(MainLoop::isMainThread());
    EXPECT_EQ(Queue::currentLabel(), "com.talvik.test");
  });
  Queue::main()->asyncAfter(seconds(2.0), [&] { firedAt.push_back(toSeconds(Clock::now())); });
  clock.advance(3.0);
  EXPECT_EQ(firedAt, (std::vector<double>{1.5, 2.0}));
  EXPECT_DOUBLE_EQ(toSeconds(clock.now()), 3.0);
}

TEST_F(DispatchTest, WorkScheduledByFiredWorkFiresWithinTheSameAdvance) {
  Queue::main()->asyncAfter(seconds(1), [&] {
    log.add("first");
    Queue::main()->asyncAfter(seconds(1), [&] { log.add("second"); });
  });
  clock.advance(2.0);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(DispatchTest, CancelledWorkItemNeverRuns) {
  auto item = WorkItem::make([&] { log.add("ran"); });
  Queue::main()->asyncAfter(seconds(1), item);
  item->cancel();
  clock.advance(2.0);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(DispatchTest, SerialQueueRunsOneAtATimeInOrder) {
  auto serial = Queue::makeSerial("serial");
  std::atomic<int> concurrent{0};
  std::atomic<int> maxConcurrent{0};
  for (int i = 0; i < 50; ++i) {
    serial->async([&, i] {
      maxConcurrent = std::max(maxConcurrent.load(), ++concurrent);
      log.add(std::to_string(i));
      --concurrent;
    });
  }
  serial->sync([] {});
  auto events = log.take();
  ASSERT_EQ(events.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)], std::to_string(i));
  EXPECT_EQ(maxConcurrent.load(), 1);
}

TEST_F(DispatchTest, BarrierWaitsForEarlierItemsAndHoldsBackLaterOnes) {
  auto queue = Queue::makeConcurrent("concurrent");
  Semaphore release;
  std::atomic<int> running{0};
  for (int i = 0; i < 3; ++i) {
    queue->async([&] {
      ++running;
      release.wait();
      log.add("reader");
      --running;
    });
  }
  queue->asyncBarrier([&] {
    EXPECT_EQ(running.load(), 0);
    log.add("barrier");
  });
  queue->async([&] { log.add("after"); });
  for (int i = 0; i < 3; ++i) release.signal();
  queue->syncBarrier([] {});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"reader", "reader", "reader", "barrier", "after"}));
}

TEST_F(DispatchTest, ConcurrentQueueRunsItemsSideBySide) {
  auto queue = Queue::makeConcurrent("concurrent");
  Semaphore bothStarted;
  Semaphore firstMayFinish;
  queue->async([&] {
    bothStarted.signal();
    firstMayFinish.wait();
  });
  queue->async([&] {
    bothStarted.signal();
    firstMayFinish.signal();
  });
  EXPECT_TRUE(bothStarted.waitFor(5));
  EXPECT_TRUE(bothStarted.waitFor(5));
  queue->syncBarrier([] {});
}

TEST_F(DispatchTest, NestedBlockingWorkOnThePoolDoesNotDeadlock) {
  // Far more blocked tasks than cores, each waiting on work submitted after it.
  constexpr int depth = 64;
  auto queue = Queue::makeConcurrent("nested");
  Group group;
  std::atomic<int> completed{0};
  std::function<void(int)> nest = [&](int level) {
    if (level == depth) {
      ++completed;
      return;
    }
    queue->sync([&] { nest(level + 1); });
    ++completed;
  };
  for (int i = 0; i < 4; ++i) queue->async(group, [&] { nest(0); });
  EXPECT_TRUE(group.waitFor(30));
  EXPECT_EQ(completed.load(), 4 * (depth + 1));
}

TEST_F(DispatchTest, SyncOntoMainFromBackgroundRunsOnTheMainThread) {
  std::atomic<bool> onMain{false};
  std::atomic<bool> returned{false};
  Queue::global()->async([&] {
    Queue::main()->sync([&] { onMain = MainLoop::isMainThread(); });
    returned = true;
  });
  EXPECT_TRUE(loop.runUntil([&] { return returned.load(); }, 10));
  EXPECT_TRUE(onMain.load());
}

TEST_F(DispatchTest, GroupNotifiesOnceAllLeft) {
  Group group;
  group.enter();
  group.enter();
  group.notify(Queue::main(), [&] { log.add("notified"); });
  group.leave();
  clock.runUntilIdle();
  EXPECT_TRUE(log.take().empty());
  group.leave();
  clock.runUntilIdle();
  EXPECT_EQ(log.take(), std::vector<std::string>{"notified"});
  group.notify(Queue::main(), [&] { log.add("empty group"); });
  clock.runUntilIdle();
  EXPECT_EQ(log.take(), std::vector<std::string>{"empty group"});
}

TEST_F(DispatchTest, SemaphoreTimedWait) {
  Semaphore semaphore;
  EXPECT_FALSE(semaphore.waitFor(0.01));
  semaphore.signal();
  EXPECT_TRUE(semaphore.waitFor(0.01));
}

TEST_F(DispatchTest, OneShotTimerFiresOnceAndCanBeInvalidated) {
  auto fired = Timer::once(0.15, [&] { log.add("batch"); });
  auto cancelled = Timer::once(0.15, [&] { log.add("cancelled"); });
  cancelled->invalidate();
  EXPECT_TRUE(fired->isValid());
  clock.advance(0.1);
  EXPECT_TRUE(log.take().empty());
  clock.advance(1.0);
  EXPECT_EQ(log.take(), std::vector<std::string>{"batch"});
  EXPECT_FALSE(fired->isValid());
  EXPECT_FALSE(cancelled->isValid());
}

TEST_F(DispatchTest, RepeatingTimerKeepsItsRateAndStopsWhenDropped) {
  std::vector<double> ticks;
  auto timer = Timer::repeating(15, [&] { ticks.push_back(toSeconds(Clock::now())); });
  clock.advance(46);
  EXPECT_EQ(ticks, (std::vector<double>{15, 30, 45}));
  timer.reset();
  clock.advance(60);
  EXPECT_EQ(ticks.size(), 3u);
}

TEST_F(DispatchTest, RepeatingTimerCanInvalidateItselfWhileFiring) {
  int count = 0;
  std::shared_ptr<Timer> timer;
  timer = Timer::repeating(1, [&] {
    if (++count == 2) timer->invalidate();
  });
  clock.advance(10);
  EXPECT_EQ(count, 2);
}

// A main queue held up for a second owes a 50 ms timer twenty firings: it
// fires once, late, then on its schedule again, not 50 ms after that firing.
TEST_F(DispatchTest, RepeatingTimerThatMissedFiringsFiresOnceAndKeepsItsSchedule) {
  std::vector<long> tickMilliseconds;
  auto timer = Timer::repeating(0.05, [&] { tickMilliseconds.push_back(std::lround(toSeconds(Clock::now()) * 1000)); });
  clock.stall(1.01);
  clock.advance(0.2);
  EXPECT_EQ(tickMilliseconds, (std::vector<long>{1010, 1050, 1100, 1150, 1200}));
}

// A capture that posts to its queue when it is released, as a closure that
// hands a last word back on destruction does.
class PostsWhenReleased {
public:
  PostsWhenReleased(std::shared_ptr<Queue> queue, std::shared_ptr<std::atomic<bool>> ran)
      : queue_(std::move(queue)), ran_(std::move(ran)) {}
  ~PostsWhenReleased() {
    queue_->async([ran = ran_] { *ran = true; });
  }
  PostsWhenReleased(const PostsWhenReleased&) = delete;
  PostsWhenReleased& operator=(const PostsWhenReleased&) = delete;

private:
  std::shared_ptr<Queue> queue_;
  std::shared_ptr<std::atomic<bool>> ran_;
};

enum class CancelledWhile { waitingInASerialBatch, delayedOnASerialQueue, delayedOnTheMainQueue };

// A cancelled item keeps its closure until whoever holds it last lets it go;
// a capture that then posts to the same queue must find no lock of it held.
TEST(DispatchRelease, ACancelledItemsCaptureThatPostsToItsQueueWhenReleasedHangsNothing) {
  const struct {
    const char* name;
    CancelledWhile where;
  } cases[] = {
      {"waiting in a serial queue's batch", CancelledWhile::waitingInASerialBatch},
      {"delayed on a serial queue", CancelledWhile::delayedOnASerialQueue},
      {"delayed on the main queue", CancelledWhile::delayedOnTheMainQueue},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto queue = test.where == CancelledWhile::delayedOnTheMainQueue ? Queue::main() : Queue::makeSerial("release");
    auto posted = std::make_shared<std::atomic<bool>>(false);
    auto item = WorkItem::make([capture = std::make_shared<PostsWhenReleased>(queue, posted)] {});
    item->cancel();
    if (test.where == CancelledWhile::waitingInASerialBatch) {
      // The worker takes the cancelled item and the one behind it in one batch.
      auto started = std::make_shared<Semaphore>();
      auto proceed = std::make_shared<Semaphore>();
      queue->async([started, proceed] {
        started->signal();
        proceed->wait();
      });
      ASSERT_TRUE(started->waitFor(5));
      queue->async(std::move(item));
      queue->async([] {});
      proceed->signal();
    } else {
      queue->asyncAfter(5ms, std::move(item));
    }
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return posted->load(); }, 5)) << "the posted work never ran";
  }
}

TEST(DispatchRealTime, RunUntilServesDelayedWorkFromTheTimerThread) {
  auto& loop = MainLoop::shared();
  bool ran = false;
  Queue::main()->asyncAfter(20ms, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(loop.runUntil([&] { return ran; }, 5));
}

// A running loop times the main queue's delayed work by its own waits: work
// given an earlier deadline from another thread while it waits for a later one
// must still wake it, and once the loop is left the timer thread hands such
// work to the main queue again.
TEST(DispatchRealTime, MainQueueDelayedWorkFiresWhileTheLoopWaitsAndAfterItWasLeft) {
  auto& loop = MainLoop::shared();
  std::vector<std::string> order;
  auto late = WorkItem::make([&] { order.push_back("late"); });
  Queue::main()->asyncAfter(30s, late);
  std::thread other([&] {
    std::this_thread::sleep_for(50ms);
    Queue::main()->asyncAfter(20ms, [&] {
      order.push_back("early");
      loop.stop();
    });
  });
  // Ends a run() that missed its wake-up, so that the test fails instead of hanging.
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(10ms);
    if (!returned) loop.stop();
  });
  loop.run();
  returned = true;
  other.join();
  watchdog.join();
  late->cancel();
  EXPECT_EQ(order, (std::vector<std::string>{"early"}));

  bool ran = false;
  Queue::main()->asyncAfter(20ms, [&] { ran = true; });
  for (int i = 0; i < 500 && !loop.hasPendingTasks(); ++i) std::this_thread::sleep_for(10ms);
  loop.drain();
  EXPECT_TRUE(ran);
}

TEST(DispatchRealTime, RunReturnsAfterStop) {
  auto& loop = MainLoop::shared();
  std::vector<int> order;
  Queue::main()->async([&] { order.push_back(1); });
  Queue::global()->async([&] {
    Queue::main()->async([&] {
      order.push_back(2);
      loop.stop();
    });
  });
  loop.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The main queue kept busy the way a stream of realtime events or queued
// operations keeps it: each task posts the next. The stream also ends after
// `limit`, so that a loop which never looks past its queue fails a test
// instead of hanging it. It counts its turns, so a test can tell how many the
// loop gave it past a deadline: a machine busy with other work makes them
// slower, not more.
class BusyMainQueue {
public:
  explicit BusyMainQueue(std::chrono::milliseconds limit = 2s)
      : watchdog_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, limit, [this] { return !state_->running; })) {
            endedByWatchdog_ = true;
            state_->running = false;
          }
        }) {}
  ~BusyMainQueue() {
    stop();
    watchdog_.join();
    MainLoop::shared().drain();  // the last task of the stream
  }

  void start() { postNext(state_); }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      state_->running = false;
    }
    stopped_.notify_all();
  }
  bool endedByWatchdog() {
    std::lock_guard lock(mutex_);
    return endedByWatchdog_;
  }
  // Of the stream's tasks, those that began at `from` or later and before
  // `until`. On the main thread.
  std::size_t turnsBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point until) const {
    const auto& began = state_->began;
    return static_cast<std::size_t>(
        std::count_if(began.begin(), began.end(), [&](const auto& at) { return at >= from && at < until; }));
  }

private:
  struct State {
    std::atomic<bool> running{true};
    std::vector<std::chrono::steady_clock::time_point> began;  // main thread only
  };
  static void postNext(const std::shared_ptr<State>& state) {
    Queue::main()->async([state] {
      state->began.push_back(std::chrono::steady_clock::now());
      if (state->running) postNext(state);
    });
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool endedByWatchdog_ = false;
  std::thread watchdog_;
};

enum class Host { run, runUntil };
enum class ScheduledFrom { mainThread, otherThread };

// Runs the main loop as `host` does until `done`; under run() the work itself stops the loop.
void runAs(Host host, const std::function<bool()>& done) {
  if (host == Host::run)
    MainLoop::shared().run();
  else
    EXPECT_TRUE(MainLoop::shared().runUntil(done, 5));
}

// When work was scheduled 20 ms ahead: the clock read just before the call
// and just after it.
struct Scheduled {
  std::chrono::steady_clock::time_point before;
  std::chrono::steady_clock::time_point after;
};

// Turns of the stream take microseconds: a wait for the next tick of a
// coarse clock lets hundreds of them go first, a wait for the stream's end
// hundreds of thousands.
constexpr std::size_t fewTurns = 64;

// The work ran no earlier than 20 ms after it was scheduled, and once due it
// let a few turns of the stream go first at most.
void expectRanAfterItsDelay(const BusyMainQueue& stream, Scheduled scheduled,
                            std::chrono::steady_clock::time_point firedAt) {
  EXPECT_GE(firedAt - scheduled.before, 20ms);
  EXPECT_LE(stream.turnsBetween(scheduled.after + 20ms, firedAt), fewTurns);
}

struct BusyLoopCase {
  const char* name;
  Host host;
  ScheduledFrom from;
};

// Delayed work on a main queue that never empties: the loop has waited once
// (so it, not the timer thread, times the main queue's work), then the stream
// starts and work is scheduled 20 ms ahead. It must run about then, not when
// the stream ends.
TEST(DispatchBusyLoop, DelayedWorkRunsOnTimeWhileTheMainQueueStaysBusy) {
  using SteadyClock = std::chrono::steady_clock;
  const BusyLoopCase cases[] = {
      {"run, scheduled on the main thread", Host::run, ScheduledFrom::mainThread},
      {"run, scheduled from another thread", Host::run, ScheduledFrom::otherThread},
      {"runUntil, scheduled on the main thread", Host::runUntil, ScheduledFrom::mainThread},
      {"runUntil, scheduled from another thread", Host::runUntil, ScheduledFrom::otherThread},
  };
  auto& loop = MainLoop::shared();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    BusyMainQueue stream;
    std::atomic<bool> fired{false};
    Scheduled scheduled;
    SteadyClock::time_point firedAt;
    const auto scheduleWork = [&] {
      scheduled.before = SteadyClock::now();
      Queue::main()->asyncAfter(20ms, [&, host = test.host] {
        firedAt = SteadyClock::now();
        fired = true;
        if (host == Host::run) loop.stop();
      });
      scheduled.after = SteadyClock::now();
    };
    Queue::main()->asyncAfter(10ms, [&, from = test.from] {
      stream.start();
      if (from == ScheduledFrom::mainThread)
        scheduleWork();
      else
        std::thread(scheduleWork).join();
    });
    runAs(test.host, [&] { return fired.load(); });
    ASSERT_TRUE(fired);
    EXPECT_FALSE(stream.endedByWatchdog());
    expectRanAfterItsDelay(stream, scheduled, firedAt);
  }
}

// A queue whose items are handed over only once it is released: delayed work
// for it, once due, holds the timer thread that hands it over.
class StallingQueue final : public Queue {
public:
  StallingQueue() : Queue("stalling", Kind::serial, false) {}
  void waitUntilStalled() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stalled_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

protected:
  void start(std::function<void()> step) override {
    {
      std::unique_lock lock(mutex_);
      stalled_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    step();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool released_ = false;
};

// Holds the timer thread for its lifetime, as a loaded machine may keep it
// from running for a while: what it hands over meanwhile comes late.
class StalledTimerThread {
public:
  StalledTimerThread() {
    queue_->asyncAfter(1ms, [] {});
    queue_->waitUntilStalled();
  }
  ~StalledTimerThread() { queue_->release(); }

private:
  std::shared_ptr<StallingQueue> queue_ = std::make_shared<StallingQueue>();
};

// A main queue busy from the moment the loop starts never lets the loop wait,
// yet its delayed work must run on time without the timer thread's help.
TEST(DispatchBusyLoop, DelayedWorkRunsOnTimeOnAMainQueueBusyFromTheStart) {
  using SteadyClock = std::chrono::steady_clock;
  auto& loop = MainLoop::shared();
  for (const Host host : {Host::run, Host::runUntil}) {
    SCOPED_TRACE(host == Host::run ? "run" : "runUntil");
    const StalledTimerThread stalled;
    BusyMainQueue stream;
    std::atomic<bool> fired{false};
    Scheduled scheduled;
    SteadyClock::time_point firedAt;
    stream.start();
    Queue::main()->async([&] {
      scheduled.before = SteadyClock::now();
      Queue::main()->asyncAfter(20ms, [&] {
        firedAt = SteadyClock::now();
        fired = true;
        if (host == Host::run) loop.stop();
      });
      scheduled.after = SteadyClock::now();
    });
    runAs(host, [&] { return fired.load(); });
    ASSERT_TRUE(fired);
    EXPECT_FALSE(stream.endedByWatchdog());
    expectRanAfterItsDelay(stream, scheduled, firedAt);
  }
}

// Each link of a chain of 1 ms delays schedules the next while the main queue
// stays busy. Once due, a link waits for a turn or two of the stream; a link
// that waited for a coarse clock's next tick would let hundreds go first. A
// machine busy with other work holds up a link now and then, so the median
// counts.
TEST(DispatchBusyLoop, ShortDelaysKeepTheirPaceWhileTheMainQueueStaysBusy) {
  using SteadyClock = std::chrono::steady_clock;
  constexpr std::size_t links = 40;
  auto& loop = MainLoop::shared();
  for (const Host host : {Host::run, Host::runUntil}) {
    SCOPED_TRACE(host == Host::run ? "run" : "runUntil");
    BusyMainQueue stream;
    std::vector<std::size_t> turnsLate;
    SteadyClock::time_point dueAt;
    std::function<void()> scheduleLink = [&] {
      // The loop's own deadline is no earlier; no turn of the stream runs between.
      dueAt = SteadyClock::now() + 1ms;
      Queue::main()->asyncAfter(1ms, [&] {
        const auto ranAt = SteadyClock::now();
        EXPECT_GE(ranAt, dueAt);
        turnsLate.push_back(stream.turnsBetween(dueAt, ranAt));
        if (turnsLate.size() < links)
          scheduleLink();
        else if (host == Host::run)
          loop.stop();
      });
    };
    // The loop waits once before the stream begins, as in a live chat.
    Queue::main()->asyncAfter(10ms, [&] {
      stream.start();
      scheduleLink();
    });
    runAs(host, [&] { return turnsLate.size() == links; });
    ASSERT_EQ(turnsLate.size(), links);
    EXPECT_FALSE(stream.endedByWatchdog());
    std::string all;
    for (const auto turns : turnsLate) all += std::to_string(turns) + " ";
    std::sort(turnsLate.begin(), turnsLate.end());
    EXPECT_LE(turnsLate[links / 2], 2u) << "turns of the stream past each deadline: " << all;
  }
}

TEST(DispatchBusyLoop, RunUntilReturnsAtItsDeadlineWhileTheMainQueueStaysBusy) {
  using SteadyClock = std::chrono::steady_clock;
  BusyMainQueue stream;
  // As above, the loop waits once before the stream begins.
  Queue::main()->asyncAfter(10ms, [&] { stream.start(); });
  const auto start = SteadyClock::now();
  EXPECT_FALSE(MainLoop::shared().runUntil([] { return false; }, 0.1));
  const auto returned = SteadyClock::now();
  EXPECT_FALSE(stream.endedByWatchdog());
  EXPECT_GE(returned - start, 100ms);
  // Its own deadline is no earlier than this one; no turn runs between.
  EXPECT_LE(stream.turnsBetween(start + 100ms, returned), fewTurns);
}

enum class Later { async, asyncAfterZero };

// Delayed work whose deadline passed while the loop was busy runs before work
// posted after that, however the later work is posted.
TEST(DispatchDeadlineOrder, DueDelayedWorkRunsBeforeWorkPostedAfterItsDeadline) {
  using SteadyClock = std::chrono::steady_clock;
  const struct {
    const char* name;
    Host host;
    Later later;
  } cases[] = {
      {"run, then async", Host::run, Later::async},
      {"run, then asyncAfter(0)", Host::run, Later::asyncAfterZero},
      {"runUntil, then async", Host::runUntil, Later::async},
      {"runUntil, then asyncAfter(0)", Host::runUntil, Later::asyncAfterZero},
  };
  auto& loop = MainLoop::shared();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> order;
    const auto record = [&, host = test.host](const char* what) {
      order.push_back(what);
      if (order.size() == 2 && host == Host::run) loop.stop();
    };
    Queue::main()->async([&, later = test.later] {
      Queue::main()->asyncAfter(1ms, [&] { record("delayed"); });
      const auto busyUntil = SteadyClock::now() + 5ms;
      while (SteadyClock::now() < busyUntil) {
      }
      if (later == Later::async)
        Queue::main()->async([&] { record("posted"); });
      else
        Queue::main()->asyncAfter(0ms, [&] { record("posted"); });
    });
    runAs(test.host, [&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<std::string>{"delayed", "posted"}));
  }
}

// Work given the same short delay, one item after another from one thread,
// runs in that order and never before its deadline, whether the delay has
// passed by the time the next item is given or not.
TEST(DispatchDeadlineOrder, EqualShortDelaysFromOneThreadKeepTheirOrder) {
  using SteadyClock = std::chrono::steady_clock;
  constexpr int items = 3000;
  const struct {
    const char* name;
    Host host;
    ScheduledFrom from;
  } cases[] = {
      {"run, from the main thread", Host::run, ScheduledFrom::mainThread},
      {"runUntil, from the main thread", Host::runUntil, ScheduledFrom::mainThread},
      {"run, from another thread", Host::run, ScheduledFrom::otherThread},
  };
  auto& loop = MainLoop::shared();
  for (const auto& test : cases) {
    for (const auto delay : {Duration(100ns), Duration(1us), Duration(5us)}) {
      SCOPED_TRACE(std::string(test.name) + ", " + std::to_string(delay.count()) + " ns");
      std::vector<int> order;
      std::atomic<int> early{0};
      const auto scheduleAll = [&, delay, host = test.host] {
        for (int index = 0; index < items; ++index) {
          const auto deadline = SteadyClock::now() + delay;
          Queue::main()->asyncAfter(delay, [&, index, deadline, host] {
            if (SteadyClock::now() < deadline) ++early;
            order.push_back(index);
            if (order.size() == items && host == Host::run) loop.stop();
          });
        }
      };
      Queue::main()->async([&, from = test.from] {
        if (from == ScheduledFrom::mainThread)
          scheduleAll();
        else
          std::thread(scheduleAll).join();
      });
      runAs(test.host, [&] { return order.size() == items; });
      ASSERT_EQ(order.size(), items);
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "work ran out of the order it was given in";
      EXPECT_EQ(early, 0);
    }
  }
}

// Once the process has begun to exit, the timers stop; work given no delay is
// still posted, so a main loop that keeps running runs it.
TEST(DispatchExitDeathTest, WorkGivenNoDelayRunsAfterTheProcessBeganToExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ProcessExit::run();
        Queue::main()->asyncAfter(0ms, [] { std::_Exit(0); });
        MainLoop::shared().drain();
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Delayed work that was due when the process began to exit, but not yet run
// by the loop, still runs while the host keeps its loop going: in deadline
// order and ahead of what is posted after it. Work due only later never runs,
// as timers stop at exit.
TEST(DispatchExitDeathTest, WorkDueBeforeTheExitBeganRunsFirstInDeadlineOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    bool postsAfterTheExitBegan;
    const char* ran;
  } cases[] = {
      {"work posted after the exit began", true, "ran: due first, due second, posted[.]"},
      {"nothing posted after it", false, "ran: due first, due second[.]"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EXIT(
        {
          std::vector<std::string> order;
          Queue::main()->async([&order, posts = test.postsAfterTheExitBegan] {
            // Far enough apart that a loaded machine pausing between the two
            // posts does not turn their deadlines round.
            Queue::main()->asyncAfter(40ms, [&order] { order.push_back("due second"); });
            Queue::main()->asyncAfter(20ms, [&order] { order.push_back("due first"); });
            const auto busyUntil = std::chrono::steady_clock::now() + 60ms;
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
            // Given just before the timers stop, however late this runs.
            ProcessExit::addFirstStep([&order] {
              Queue::main()->asyncAfter(100ms, [&order] { order.push_back("due after the exit began"); });
            });
            ProcessExit::run();
            if (posts) Queue::main()->async([&order] { order.push_back("posted"); });
          });
          MainLoop::shared().runUntil([] { return false; }, 0.3);
          std::string ran = "ran:";
          for (const auto& what : order) ran += (ran.size() > 4 ? ", " : " ") + what;
          std::fprintf(stderr, "%s.\n", ran.c_str());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), test.ran);
  }
}

}  // namespace
