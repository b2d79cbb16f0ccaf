#include "platform/foundation/RunState.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::vector<std::string>& endings() {
  static std::vector<std::string> list;
  return list;
}

struct Counter {
  static inline std::atomic<int> made{0};
  Counter() { ++made; }
  ~Counter() { endings().push_back("counter"); }
  int value = 0;
};

// Reads the counter while it is made, and again while it ends.
struct Reader {
  Reader() : counter(RunState::current()->get<Counter>()) {}
  ~Reader() { endings().push_back("reader of " + std::to_string(counter.value)); }
  Counter& counter;
};

class RunStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    RunState::renew();
    endings().clear();
  }
  void TearDown() override { RunState::renew(); }
};

TEST_F(RunStateTest, EachObjectIsMadeOnceInAStoreWhoeverAsksFirst) {
  const int madeBefore = Counter::made;
  std::vector<Counter*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = &RunState::ofCurrent<Counter>(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(seen, ::testing::Each(seen.front()));
  EXPECT_EQ(Counter::made - madeBefore, 1);
}

TEST_F(RunStateTest, ARenewedStoreStartsFreshWhileAHolderKeepsTheOldOne) {
  auto held = RunState::current();
  held->get<Reader>().counter.value = 7;

  RunState::renew();
  EXPECT_EQ(RunState::ofCurrent<Counter>().value, 0);
  EXPECT_EQ(held->get<Counter>().value, 7);
  EXPECT_TRUE(endings().empty());

  // The reader was made last and ends first, while its counter still exists.
  held.reset();
  EXPECT_THAT(endings(), ::testing::ElementsAre("reader of 7", "counter"));
}

// A late task on another thread may look the store up while the owner renews
// it: each lookup gets a whole store, old or new (a race checker watches this).
TEST_F(RunStateTest, LookupsDuringRenewalsGetAWholeStore) {
  std::atomic<bool> renewing{true};
  std::thread reader([&] {
    while (renewing) EXPECT_NE(RunState::current(), nullptr);
  });
  for (int round = 0; round < 200; ++round) RunState::renew();
  renewing = false;
  reader.join();
}

}  // namespace
}  // namespace platform
