/*
 * Checks on which thread and at what moment the queue helpers run their work, with a virtual clock
 * so that delays pass by advancing it. Asynchronous calls only post work, while synchronous ones
 * finish it before they return. The tests run on the main thread, so a synchronous call from here
 * runs inline, but one from another thread needs this thread to turn the main loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Talvik/core/QueueExecutor.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/ThreadPool.hpp"

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

class QueueExecutorTest : public ::testing::Test {
protected:
  VirtualClock clock;
};

TEST_F(QueueExecutorTest, AsyncOnMainWithoutDelayRunsOnALaterTurn) {
  bool ran = false;
  talvik::runOnMain([&] { ran = true; });
  EXPECT_FALSE(ran);
  clock.runUntilIdle();
  EXPECT_TRUE(ran);
}

TEST_F(QueueExecutorTest, SyncOnMainFromMainRunsInlineAndIgnoresTheDelay) {
  bool ran = false;
  talvik::runOnMain(5s, true, [&] { ran = true; });
  // The clock was never advanced, so the work can have run only because the five seconds were
  // ignored.
  EXPECT_TRUE(ran);
}

TEST_F(QueueExecutorTest, SyncOnMainFromBackgroundBlocksUntilTheMainThreadRanIt) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> callerResumed{false};
  std::thread caller([&] {
    talvik::runOnMain(std::nullopt, true, [&] { ranOnMain = MainLoop::isMainThread(); });
    callerResumed = true;
  });
  // The caller stays blocked until this thread serves its task, so the loop must turn before the
  // join. Joining first would leave both threads waiting for each other.
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return callerResumed.load(); }, 10));
  caller.join();
  EXPECT_TRUE(ranOnMain.load());
}

TEST_F(QueueExecutorTest, ShorterDelayRunsFirst) {
  std::vector<int> order;
  // The longer delay is posted first, so the order 50, 800 can only come from the due times.
  talvik::runOnMain(800ms, false, [&] { order.push_back(800); });
  talvik::runOnMain(50ms, false, [&] { order.push_back(50); });
  clock.advance(1.0);
  EXPECT_EQ(order, (std::vector<int>{50, 800}));
}

TEST_F(QueueExecutorTest, BackgroundWorkRunsOffMainAndCompletionOnMainAfterItsDelay) {
  // Starts as true so that work which never ran fails the check below.
  std::atomic<bool> workOnMain{true};
  std::vector<double> completionAt;
  bool completionOnMain = false;
  talvik::runInBackground(
      std::nullopt, 0.5, false, [&] { workOnMain = MainLoop::isMainThread(); },
      [&] {
        completionOnMain = MainLoop::isMainThread();
        completionAt.push_back(toSeconds(Clock::now()));
      });
  clock.runUntilIdle();
  EXPECT_FALSE(workOnMain.load());
  // Idle does not mean finished: the work is done, but its completion still waits for half a
  // second of virtual time.
  EXPECT_TRUE(completionAt.empty());
  clock.advance(0.5);
  EXPECT_EQ(completionAt, std::vector<double>{0.5});
  EXPECT_TRUE(completionOnMain);
}

TEST_F(QueueExecutorTest, BackgroundDelayElapsesOnce) {
  std::atomic<int> ran{0};
  talvik::runInBackground(1s, std::nullopt, false, [&] { ++ran; });
  // Stops one millisecond short. If the delay were applied twice, the work would still be waiting
  // after the full second.
  clock.advance(0.999);
  EXPECT_EQ(ran.load(), 0);
  clock.advance(0.001);
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(QueueExecutorTest, BackgroundWithoutCompletionPostsNothingToMain) {
  talvik::runInBackground([] {});
  // The work has to be over before the main loop is inspected, or a completion posted late would
  // go unnoticed.
  ASSERT_TRUE(platform::dispatch::ThreadPool::shared().waitIdle(10));
  EXPECT_FALSE(MainLoop::shared().hasPendingTasks());
}

TEST_F(QueueExecutorTest, SyncBackgroundFromMainRunsWorkAndCompletionBeforeReturning) {
  std::vector<std::string> order;
  talvik::runInBackground(
      5s, 5.0, true, [&] { order.push_back("work"); },
      [&] {
        EXPECT_TRUE(MainLoop::isMainThread());
        order.push_back("completion");
      });
  EXPECT_EQ(order, (std::vector<std::string>{"work", "completion"}));
}

}  // namespace

namespace {

TEST_F(QueueExecutorTest, RunOnMainAfterCountsSecondsAndAbsentMeansZero) {
  std::vector<int> order;
  talvik::runOnMainAfter(0.5, [&] { order.push_back(2); });
  talvik::runOnMainAfter(std::nullopt, [&] { order.push_back(1); });
  // Runs only what is due now: the absent delay counts as zero, so the entry posted second comes
  // first.
  clock.runUntilIdle();
  EXPECT_EQ(order, std::vector<int>{1});
  clock.advance(0.5);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
