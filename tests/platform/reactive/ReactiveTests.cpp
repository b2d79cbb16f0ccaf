/*
 * Checks the reactive subjects, operators and cancellation handles by pushing values with send and
 * comparing what each sink recorded. The handle returned by sink keeps its subscription alive, so
 * variable scope and explicit cancel calls decide when delivery ends. Sinks attached directly to a
 * subject run before send returns, while the receiveOn and debounce tests see values only once the
 * fixture's virtual clock is moved. The concurrency test uses no fixture and sends from real
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"
#include "platform/reactive/PassthroughSubject.hpp"

using namespace platform::reactive;
using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

class ReactiveTest : public ::testing::Test {
protected:
  // A new fixture is built for each test, so queued work and elapsed time start afresh; the
  // debounce test relies on this when it compares an absolute time.
  VirtualClock clock;
};

TEST_F(ReactiveTest, CurrentValueReplaysThenDeliversChanges) {
  CurrentValueSubject<int> subject(1);
  std::vector<int> received;
  // The vector is declared before the handle and so is destroyed after it, which keeps the
  // handler's reference valid for as long as it can run.
  auto subscription = subject.sink([&](int v) { received.push_back(v); });
  subject.send(2);
  subject.send(3);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(subject.value(), 3);
}

TEST_F(ReactiveTest, SubscriberReadsTheNewValueDuringDelivery) {
  CurrentValueSubject<std::string> subject("old");
  std::vector<std::string> seen;
  // The handler ignores its argument and reads the subject instead. If the value were stored only
  // after delivery, the second entry would be "old" again.
  auto subscription = subject.sink([&](const std::string&) { seen.push_back(subject.value()); });
  subject.send("new");
  EXPECT_EQ(seen, (std::vector<std::string>{"old", "new"}));
}

TEST_F(ReactiveTest, PassthroughDeliversOnlyLaterValues) {
  PassthroughSubject<int> subject;
  // Nobody is subscribed yet, so this value is dropped; unlike a CurrentValueSubject, there is
  // nothing to replay to the sink below.
  subject.send(1);
  std::vector<int> received;
  auto subscription = subject.sink([&](int v) { received.push_back(v); });
  subject.send(2);
  EXPECT_EQ(received, std::vector<int>{2});
}

TEST_F(ReactiveTest, CancellingStopsDeliveryAndReleasesTheSubscriber) {
  PassthroughSubject<int> subject;
  int count = 0;
  {
    // The handle dies at the closing brace, and its destructor alone must cancel: the value 2 sent
    // afterwards leaves count at 1.
    auto subscription = subject.sink([&](int) { ++count; });
    subject.send(1);
    EXPECT_EQ(subject.subscriberCount(), 1u);
  }
  subject.send(2);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(subject.subscriberCount(), 0u);
}

TEST_F(ReactiveTest, SelfCancelDuringDeliveryNeitherLosesNorDoublesOthers) {
  PassthroughSubject<int> subject;
  std::vector<std::string> log;
  // Declared before it is filled so that the handler can capture it by reference. A passthrough
  // subject calls nothing during sink, so the assignment is complete before the handler first
  // runs.
  AnyCancellable first;
  first = subject.sink([&](int v) {
    log.push_back("first " + std::to_string(v));
    first.cancel();  // destroys its own handler while it runs
  });
  auto second = subject.sink([&](int v) { log.push_back("second " + std::to_string(v)); });
  subject.send(1);
  subject.send(2);
  // The first send reaches both sinks although one removes itself midway; the second send finds
  // only the remaining one. A skipped neighbour would lose "second 1".
  EXPECT_EQ(log, (std::vector<std::string>{"first 1", "second 1", "second 2"}));
}

TEST_F(ReactiveTest, CancellingALaterSubscriberDuringDeliveryStopsItAtOnce) {
  PassthroughSubject<int> subject;
  std::vector<std::string> log;
  AnyCancellable second;
  auto first = subject.sink([&](int) {
    log.push_back("first");
    // The send in progress has not reached the second sink yet, so cancelling here must also
    // withhold the current value, not just later ones.
    second.cancel();
  });
  second = subject.sink([&](int) { log.push_back("second"); });
  subject.send(1);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
}

TEST_F(ReactiveTest, SubscribingDuringDeliveryDoesNotReceiveTheValueTwice) {
  CurrentValueSubject<int> subject(0);
  std::vector<int> late;
  AnyCancellable lateSubscription;
  auto first = subject.sink([&](int v) {
    // The guard skips the replay of 0 and the later 2, so the inner sink is made once, in the
    // middle of delivering 1. It gets 1 on subscribing, and the outer delivery must not hand it
    // over again.
    if (v == 1) lateSubscription = subject.sink([&](int w) { late.push_back(w); });
  });
  subject.send(1);
  subject.send(2);
  EXPECT_EQ(late, (std::vector<int>{1, 2}));
}

TEST_F(ReactiveTest, ReplacingACancellableSetCancelsTheOldSubscriptions) {
  PassthroughSubject<int> subject;
  CancellableSet set;
  // Each handle is a temporary that would cancel at the end of the statement; storing it in the
  // set keeps the subscription alive.
  for (int i = 0; i < 4; ++i) subject.sink([](int) {}).store(set);
  EXPECT_EQ(subject.subscriberCount(), 4u);
  // Overwriting the set destroys the four stored handles, so after one more sink the count is 1
  // and not 5.
  set = CancellableSet();
  subject.sink([](int) {}).store(set);
  EXPECT_EQ(subject.subscriberCount(), 1u);
}

TEST_F(ReactiveTest, OperatorsTransformTheStream) {
  PassthroughSubject<int> subject;
  std::vector<std::string> received;
  // The order of the stages shapes the result. dropFirst takes the 1, filter removes -5,
  // removeDuplicates turns 3, 3, 5, 4, 7, 7 into 3, 5, 4, 7, and compactMap drops the even 4
  // before the rest become strings.
  auto subscription = subject.publisher()
                          .dropFirst()
                          .filter([](int v) { return v >= 0; })
                          .removeDuplicates()
                          .compactMap([](int v) { return v % 2 ? std::optional<int>(v) : std::nullopt; })
                          .map([](int v) { return std::to_string(v); })
                          .sink([&](const std::string& v) { received.push_back(v); });
  for (int v : {1, 3, 3, -5, 5, 4, 7, 7}) subject.send(v);
  EXPECT_EQ(received, (std::vector<std::string>{"3", "5", "7"}));
}

TEST_F(ReactiveTest, RemoveDuplicatesCanCompareByAGivenEquivalence) {
  PassthroughSubject<std::string> subject;
  std::vector<std::string> received;
  auto sameLength = [](const std::string& a, const std::string& b) { return a.size() == b.size(); };
  auto subscription =
      subject.publisher().removeDuplicates(sameLength).sink([&](const std::string& v) { received.push_back(v); });
  // The lengths are 2, 2, 3, 2, 2. Only neighbours are compared, so "hi" passes after "efg" even
  // though "ab" had the same length earlier.
  for (const char* v : {"ab", "cd", "efg", "hi", "jk"}) subject.send(v);
  EXPECT_EQ(received, (std::vector<std::string>{"ab", "efg", "hi"}));
}

TEST_F(ReactiveTest, ReceiveOnHopsAsynchronouslyEvenOnTheSameQueue) {
  PassthroughSubject<int> subject;
  std::vector<int> received;
  auto subscription = subject.publisher().receiveOn(Queue::main()).sink([&](int v) { received.push_back(v); });
  subject.send(1);
  subject.send(2);
  // Delivery is queued even though the target is the main queue, so nothing may arrive until the
  // clock runs the pending work.
  EXPECT_TRUE(received.empty());
  clock.runUntilIdle();
  EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

TEST_F(ReactiveTest, ReceiveOnDeliversNothingAfterCancel) {
  PassthroughSubject<int> subject;
  int count = 0;
  auto subscription = subject.publisher().receiveOn(Queue::main()).sink([&](int) { ++count; });
  subject.send(1);
  // The value is already queued at this point; cancelling must stop it on its way, not merely
  // refuse new ones.
  subscription.cancel();
  clock.runUntilIdle();
  EXPECT_EQ(count, 0);
}

TEST_F(ReactiveTest, DebounceDeliversTheLastValueAfterAQuietInterval) {
  PassthroughSubject<int> subject;
  std::vector<std::pair<int, double>> received;
  // The 1 would be due at 0.5, but the 2 sent at 0.3 restarts the wait and moves delivery to 0.8.
  // At 0.6 nothing has arrived yet.
  auto subscription = subject.publisher().debounce(seconds(0.5), Queue::main()).sink([&](int v) {
    received.emplace_back(v, toSeconds(Clock::now()));
  });
  subject.send(1);
  clock.advance(0.3);
  subject.send(2);
  clock.advance(0.3);
  EXPECT_TRUE(received.empty());
  clock.advance(0.2);
  // An assertion rather than an expectation, because the lines below index the first element.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, 2);
  EXPECT_DOUBLE_EQ(received[0].second, 0.8);
}

TEST_F(ReactiveTest, CombineLatestWaitsForBothThenEmitsEachChange) {
  CurrentValueSubject<int> numbers(1);
  PassthroughSubject<std::string> names;
  std::vector<std::string> received;
  // The number 1 is available at once but names has no value, so no pair forms until "a" arrives.
  // After that each send pairs the new value with the latest of the other side.
  auto subscription = combineLatest<int, std::string>(numbers, names).sink([&](const std::pair<int, std::string>& p) {
    received.push_back(std::to_string(p.first) + p.second);
  });
  EXPECT_TRUE(received.empty());
  names.send("a");
  numbers.send(2);
  names.send("b");
  EXPECT_EQ(received, (std::vector<std::string>{"1a", "2a", "2b"}));
}

TEST(ReactiveConcurrency, EveryValueReachesEverySubscriberOnceUnderConcurrentSends) {
  PassthroughSubject<int> subject;
  constexpr int senders = 4;
  constexpr int perSender = 2000;
  // The handler runs on whichever thread sends, possibly on several at once, so its totals must be
  // atomic.
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  auto subscription = subject.sink([&](int v) {
    sum += v;
    ++count;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < senders; ++t) {
    threads.emplace_back([&] {
      for (int i = 1; i <= perSender; ++i) subject.send(i);
    });
  }
  // Subscribe and cancel concurrently with the sends; the steady subscriber must be unaffected.
  for (int i = 0; i < 200; ++i) {
    auto transient = subject.sink([](int) {});
  }
  for (auto& thread : threads) thread.join();
  // The count of 8000 exposes lost or doubled deliveries, and the sum of 8004000 exposes wrong
  // values that would leave the count intact.
  EXPECT_EQ(count.load(), senders * perSender);
  EXPECT_EQ(sum.load(), static_cast<long>(senders) * perSender * (perSender + 1) / 2);
}

}  // namespace
