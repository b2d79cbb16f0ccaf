// Who serves the network loop: the host's thread while it runs the main loop,
// the network thread while it does not or is busy.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/io/IoLoop.hpp"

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
// fails instead of hanging. Gives how long the loop ran.
std::chrono::steady_clock::duration runMainLoopWhile(const std::function<void()>& act) {
  std::atomic<bool> returned{false};
  std::thread other([&act] {
    std::this_thread::sleep_for(50ms);
    act();
  });
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(10ms);
    if (returned) return;
    MainLoop::shared().stop();
    IoLoop::shared().post([] {});
  });
  const auto start = std::chrono::steady_clock::now();
  MainLoop::shared().run();
  const auto ran = std::chrono::steady_clock::now() - start;
  returned = true;
  other.join();
  watchdog.join();
  return ran;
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
    const auto waited = runMainLoopWhile(
        [&poster = poster] { poster([] { dispatch::Queue::main()->async([] { MainLoop::shared().stop(); }); }); });
    EXPECT_LT(waited, 2s);
  }
}

TEST(IoLoopServing, AMainPostFromTheServingNetworkThreadWakesTheHostWaitingForItsTurn) {
  IoLoop::shared();  // the host now waits in the network loop
  const auto waited = runMainLoopWhile([] {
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
  EXPECT_LT(waited, 2s) << "the host missed a post made while the network thread served";
}

TEST(IoLoopServing, AMainTimerSetByNetworkWorkTheHostRunsEndsItsWait) {
  IoLoop::shared();  // the host now waits in the network loop, so it runs the posted work
  const auto waited = runMainLoopWhile([] {
    IoLoop::shared().post(
        [] { dispatch::Queue::main()->asyncAfter(std::chrono::milliseconds(1), [] { MainLoop::shared().stop(); }); });
  });
  EXPECT_LT(waited, 2s) << "the waiting host missed the main loop's new timer";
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

}  // namespace
}  // namespace platform::net
