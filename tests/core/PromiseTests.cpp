/*
 * Pins down the contract of Promise: the first settlement wins, handlers run later on a queue and
 * not inside the settling call, and a value goes either to reading handlers or to a single taking
 * one. The usual order is to attach, settle and then drive the virtual clock until idle, since a
 * handler has not run before that. The fixture's event list is guarded by a mutex because handlers
 * may run on other threads. The closing tests cover the error types, whose descriptions leave
 * token text out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/http/NetworkError.hpp"

using namespace talvik;
using platform::dispatch::VirtualClock;
namespace dispatch = platform::dispatch;

namespace {

class PromiseTest : public ::testing::Test {
protected:
  VirtualClock clock;
  std::mutex mutex;
  std::vector<std::string> events;

  void record(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> recorded() {
    // The copy is made under the lock, so a test compares a stable list even if a handler is still
    // appending.
    std::lock_guard lock(mutex);
    return events;
  }
};

TEST_F(PromiseTest, FirstSettlementWinsAndOnlyItsHandlersRun) {
  Promise<int> promise;
  promise.whenFulfilled([this](const int& v) { record("value " + std::to_string(v)); })
      .whenRejected([this](const Error&) { record("error"); });
  promise.fulfill(1);
  // This rejection and the second fulfilment are dropped, not queued: the value stays 1 and the
  // error handler is not called, although it was attached before either attempt.
  promise.reject(TalvikSDKError::general());
  promise.fulfill(2);
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), std::vector<std::string>{"value 1"});
  EXPECT_EQ(promise.state(), PromiseState::fulfilled);
}

TEST_F(PromiseTest, HandlersNeverRunOnTheSettlingThreadAndRunOnTheirQueue) {
  auto main = dispatch::Queue::main();
  Promise<std::string> promise;
  bool ran = false;
  promise.whenFulfilled(main,
                        [&](const std::string& v) { ran = platform::dispatch::MainLoop::isMainThread() && v == "x"; });
  promise.fulfill("x");
  // The test runs on the main thread, so the handler's queue belongs to the very thread that
  // settles. Even then fulfill must not call the handler inline. A plain bool is enough, because
  // both sides use the same thread.
  EXPECT_FALSE(ran);
  clock.runUntilIdle();
  EXPECT_TRUE(ran);
}

TEST_F(PromiseTest, HandlersAttachedAfterSettlementRunOnceEach) {
  auto promise = Promise<int>::fulfilled(7);
  std::atomic<int> calls{0};
  promise.whenFulfilled([&](const int&) { ++calls; });
  clock.runUntilIdle();
  // Attaching a second handler must not run the first one again: the total is two calls, where a
  // replay would give three.
  promise.whenFulfilled([&](const int&) { ++calls; });
  clock.runUntilIdle();
  EXPECT_EQ(calls.load(), 2);
}

// The value's own parts reach a taking handler: nothing else holds them.
TEST_F(PromiseTest, ATakingHandlerIsHandedTheValueItselfNotACopy) {
  Promise<std::shared_ptr<int>> promise;
  long holders = 0;
  // The count is 1 only if the promise moved its own reference into the parameter. A reference
  // left behind in the promise would make it 2.
  promise.whenFulfilledTaking(dispatch::Queue::main(),
                              [&](std::shared_ptr<int> value) { holders = value.use_count(); });
  promise.fulfill(std::make_shared<int>(1));
  clock.runUntilIdle();
  EXPECT_EQ(holders, 1);
}

// A value a handler takes is there for one reader only: any second reader,
// attached before or after the taking one, is refused and reported, and the
// one reader gets the whole value.
TEST_F(PromiseTest, ATakenValueHasOneReaderAndASecondIsRefusedLoudly) {
  using Value = std::vector<int>;
  // Stays const and is copied into each promise, so a handler that takes its value cannot shorten
  // the one for the next case. A recorded size of 3 then shows that the value arrived whole.
  const Value whole{1, 2, 3};
  struct Case {
    const char* name;
    // Selects which kind of handler is attached first. In each case the first one attached is the
    // one that must run, whether it reads or takes.
    bool takerFirst;
    std::function<void(const Promise<Value>&)> secondReader;
    const char* readerThatRuns;
  };
  const std::function<void(const Promise<Value>&)> reading = [this](const Promise<Value>& promise) {
    promise.whenFulfilled([this](const Value& value) { record("reader " + std::to_string(value.size())); });
  };
  const std::function<void(const Promise<Value>&)> taking = [this](const Promise<Value>& promise) {
    promise.whenFulfilledTaking(promisesQueue(),
                                [this](Value value) { record("taker " + std::to_string(value.size())); });
  };
  const std::vector<Case> cases{
      {"a reader after the taker", true, reading, "taker 3"},
      {"a second taker", true, taking, "taker 3"},
      {"a taker after a reader", false, taking, "reader 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case drained its handlers, so nothing is writing to the list at this point.
    events.clear();
    std::vector<LogMessage> logged;
    // Subscribed anew for each case, so that the single expected message belongs to that case.
    // Being declared after logged, the subscription ends before the list it writes to is
    // destroyed.
    auto subscription = LogUtils::logStream().sink([&](const LogMessage& entry) { logged.push_back(entry); });
    Promise<Value> promise;
    (c.takerFirst ? taking : reading)(promise);
    // Both handlers are attached while the promise is still pending, so the first one keeps its
    // claim on the value before any value exists.
    c.secondReader(promise);
    promise.fulfill(whole);
    clock.runUntilIdle();
    EXPECT_EQ(recorded(), std::vector<std::string>{c.readerThatRuns});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].logLevel, LogType::error);
    EXPECT_NE(logged[0].message.find("refused"), std::string::npos) << logged[0].message;
  }

  // Waiting on or forwarding a taken value fails at once instead of handing on what is left of it.
  Promise<Value> taken;
  taking(taken);
  taken.fulfill(whole);
  clock.runUntilIdle();
  // The promise is settled but its value has gone to the taker, so await throws a PromiseError and
  // has nothing to return.
  EXPECT_THROW(taken.await(), PromiseError);
  Promise<Value> target;
  // The target is rejected and not left pending, so whoever waits on it learns that no value will
  // come.
  taken.pipe(target);
  clock.runUntilIdle();
  EXPECT_EQ(target.state(), PromiseState::rejected);
}

TEST_F(PromiseTest, HandlersAttachedBeforeSettlementRunInRegistrationOrderOnASerialQueue) {
  auto serial = dispatch::Queue::makeSerial("test.order");
  Promise<int> promise;
  // A serial queue runs one handler after another, so the recorded order is the order of
  // submission. On a concurrent queue the same check would prove nothing about registration order.
  for (int i = 0; i < 5; ++i) promise.whenFulfilled(serial, [this, i](const int&) { record(std::to_string(i)); });
  promise.fulfill(0);
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(PromiseTest, AThrowingHandlerLeavesThePromiseFulfilledAndOthersUnaffected) {
  Promise<int> promise;
  std::atomic<int> calls{0};
  // The exception stays within this handler: it neither stops the next one nor turns the
  // fulfilment into a rejection. Adding 100 in the rejection handler makes a wrong call visible,
  // since the sum would then be 101 and not 1.
  promise.whenFulfilled([](const int&) { throw TalvikSDKError::general(); })
      .whenFulfilled([&](const int&) { ++calls; })
      .whenRejected([&](const Error&) { calls += 100; });
  promise.fulfill(3);
  clock.runUntilIdle();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(promise.state(), PromiseState::fulfilled);
}

TEST_F(PromiseTest, RegistrationsReturnTheVeryPromise) {
  Promise<int> promise;
  EXPECT_EQ(promise.whenFulfilled([](const int&) {}), promise);
  EXPECT_EQ(promise.whenRejected([](const Error&) {}), promise);
  // Two fresh promises in the same state are unequal, so equality means identity, and the checks
  // above show that chaining returns the same promise and not a derived one.
  EXPECT_FALSE(promise == Promise<int>());
}

TEST_F(PromiseTest, PipeForwardsTheErrorUnchanged) {
  Promise<int> source;
  Promise<int> target;
  source.pipe(target);
  // Stays 0 if the handler never runs or if the error no longer converts to the SDK type, so 503
  // proves that both kind and payload came through the pipe.
  int status = 0;
  target.whenRejected([&](const Error& e) {
    if (auto* sdk = e.as<TalvikSDKError>()) status = sdk->number();
  });
  source.reject(TalvikSDKError::httpError(503));
  clock.runUntilIdle();
  EXPECT_EQ(status, 503);
  EXPECT_EQ(target.state(), PromiseState::rejected);
}

TEST_F(PromiseTest, WorkInitialiserRejectsWhenTheWorkThrows) {
  // The work ignores both arguments it is given, so the rejection can only come from the exception
  // it throws.
  Promise<int> promise(dispatch::Queue::global(), [](auto, auto) { throw TalvikSDKError::tokenMissing(); });
  clock.runUntilIdle();
  // Ends the test here if the promise is still pending, since await would then wait for a
  // settlement that nobody is going to make.
  ASSERT_EQ(promise.state(), PromiseState::rejected);
  EXPECT_THROW(promise.await(), TalvikSDKError);
}

TEST_F(PromiseTest, AwaitReturnsTheValueOrThrowsTheError) {
  EXPECT_EQ(Promise<int>::fulfilled(4).await(), 4);
  EXPECT_THROW(Promise<int>::rejected(TalvikSDKError::invalidData()).await(), TalvikSDKError);

  Promise<> done;
  // The thread captures a copy of the promise. Copies share one settlement, so fulfilling the copy
  // releases the await on the original, whichever of the two happens first.
  std::thread producer([done] { done.fulfill(); });
  EXPECT_NO_THROW(done.await());
  producer.join();
}

TEST_F(PromiseTest, ASettledPromiseReleasesItselfAndItsValue) {
  auto value = std::make_shared<int>(1);
  std::weak_ptr<int> watch = value;
  {
    Promise<std::shared_ptr<int>> promise;
    promise.whenFulfilled([](const std::shared_ptr<int>&) {});
    // Moving the pointer in leaves no owner in the test. If a handler or queued task kept the
    // promise's state alive in a cycle, the weak pointer would still be valid after the block.
    promise.fulfill(std::move(value));
    clock.runUntilIdle();
  }
  EXPECT_TRUE(watch.expired());
}

// Settling and attaching race from many threads: exactly one outcome is
// delivered, to every handler, exactly once.
TEST_F(PromiseTest, ConcurrentSettleAndAttachDeliverOnceToEveryHandler) {
  constexpr int rounds = 200;
  constexpr int attachers = 4;
  for (int round = 0; round < rounds; ++round) {
    // A new promise for each round gives the race another chance to interleave differently, as a
    // single round could pass by luck.
    Promise<int> promise;
    std::atomic<int> fulfilledCalls{0};
    std::atomic<int> rejectedCalls{0};
    std::atomic<int> wrongValue{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < attachers; ++t) {
      threads.emplace_back([&] {
        promise.whenFulfilled([&](const int& v) {
          // Two threads fulfil, one with 1 and one with 2, and either may win, so both values are
          // right.
          if (v != 1 && v != 2) ++wrongValue;
          ++fulfilledCalls;
        });
        promise.whenRejected([&](const Error&) { ++rejectedCalls; });
      });
    }
    threads.emplace_back([&] { promise.fulfill(1); });
    threads.emplace_back([&] { promise.reject(TalvikSDKError::general()); });
    threads.emplace_back([&] { promise.fulfill(2); });
    // The handlers write to locals of this round by reference. Joining ensures that all of them
    // are attached, and the clock then runs them before those locals go out of scope.
    for (auto& thread : threads) thread.join();
    clock.runUntilIdle();
    auto delivered = fulfilledCalls.load() + rejectedCalls.load();
    // Each of the four threads attaches one handler of each kind, eight in all, and a single
    // outcome runs half of them. Fewer than four means a handler was lost, more means one was
    // delivered twice.
    ASSERT_EQ(delivered, attachers) << "round " << round;
    ASSERT_TRUE(fulfilledCalls.load() == 0 || rejectedCalls.load() == 0);
    ASSERT_EQ(wrongValue.load(), 0);
  }
}

TEST_F(PromiseTest, ThePromisesQueueIsCreatedOnceAcrossThreads) {
  std::vector<DispatchQueue> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the vector needs no lock. The index is captured by
  // value because the loop goes on changing it.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = promisesQueue(); });
  for (auto& thread : threads) thread.join();
  for (auto& queue : seen) EXPECT_EQ(queue, seen.front());
  EXPECT_EQ(seen.front()->label(), "promises");
}

}  // namespace

namespace {

TEST(TalvikSDKErrorTest, RendersCaseAndPayloadButNeverTheToken) {
  // The JWT and Base64 errors carry the offending text, yet their rendering leaves it out: the
  // first shows only the part count, 2, and the second just its name.
  const std::pair<TalvikSDKError, const char*> cases[] = {
      {TalvikSDKError::httpError(404), "httpError(statusCode: 404)"},
      {TalvikSDKError::generic("Chat ID missing"), "generic(description: \"Chat ID missing\")"},
      {TalvikSDKError::invalidJWTPartCount("secret.token", 2), "invalidJWTPartCount(2)"},
      {TalvikSDKError::invalidBase64URL("c2VjcmV0"), "invalidBase64URL"},
      {TalvikSDKError::tokenMissing(), "tokenMissing"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_STREQ(error.what(), text);
    EXPECT_EQ(Error(error).description(), text);
  }
  // The payload remains available to code that asks for it through text(). The temporary Error
  // lives until the end of the full expression, so the pointer from as is still valid during the
  // comparison.
  EXPECT_EQ(Error(TalvikSDKError::invalidBase64URL("part")).as<TalvikSDKError>()->text(), "part");
  // A conversion to the wrong type gives null and does not throw, so callers have to test the
  // pointer before using it.
  EXPECT_EQ(Error(PromiseError::promiseFailed()).as<TalvikSDKError>(), nullptr);
}

TEST(ErrorTest, ATransportFailureDescribesItself) {
  platform::net::NetworkError refused{platform::net::NetworkError::Kind::connection, 111, "refused"};
  EXPECT_EQ(Error(refused).description(), refused.description());
  // Rules out that the comparison above passed merely because both sides gave the same fallback
  // text.
  EXPECT_NE(Error(refused).description(), "unknown error");
}

}  // namespace
