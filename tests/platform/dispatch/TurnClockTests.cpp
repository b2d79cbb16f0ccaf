#include "platform/dispatch/TurnClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>

using namespace platform::dispatch;
using namespace std::chrono_literals;

namespace {

using SteadyClock = TurnClock::SteadyClock;

// Both clocks as a test sets them; the precise one counts its reads.
struct SetClocks {
  static inline SteadyClock::time_point coarse{};
  static inline SteadyClock::time_point precise{};
  static inline int preciseReads = 0;

  static SteadyClock::time_point readCoarse() { return coarse; }
  static SteadyClock::time_point readPrecise() {
    ++preciseReads;
    return precise;
  }
  static void set(SteadyClock::time_point preciseNow, SteadyClock::duration coarseLag) {
    precise = preciseNow;
    coarse = preciseNow - coarseLag;
    preciseReads = 0;
  }
};

constexpr SteadyClock::duration allowedLag = 10ms;
const TurnClock::Source setSource{SetClocks::readCoarse, SetClocks::readPrecise, allowedLag};

std::int64_t nanoseconds(SteadyClock::duration value) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(value).count();
}

// One turn asks about two deadlines at random instants, coarse lags and
// distances; `lagLimit` bounds the coarse clock's lag.
struct RandomTurn {
  explicit RandomTurn(std::mt19937_64& random, SteadyClock::duration lagLimit) {
    std::uniform_int_distribution<std::int64_t> instant(0, nanoseconds(1000s));
    std::uniform_int_distribution<std::int64_t> lag(0, nanoseconds(lagLimit));
    std::uniform_int_distribution<std::int64_t> distance(-nanoseconds(3 * allowedLag), nanoseconds(3 * allowedLag));
    // Edges as often as anything else: no lag, the whole lag, a deadline right now.
    const auto pick = [&random](std::uniform_int_distribution<std::int64_t>& values, std::int64_t edge) {
      return random() % 4 == 0 ? edge : values(random);
    };
    now = SteadyClock::time_point(std::chrono::nanoseconds(instant(random)));
    coarseLag = std::chrono::nanoseconds(pick(lag, random() % 2 ? 0 : nanoseconds(lagLimit)));
    for (auto& deadline : deadlines) deadline = now + std::chrono::nanoseconds(pick(distance, 0));
  }

  SteadyClock::time_point now;
  SteadyClock::duration coarseLag{};
  SteadyClock::time_point deadlines[2];
};

TEST(TurnClock, AnswersAsThePreciseClockWhileTheCoarseOneLagsNoMoreThanAllowed) {
  std::mt19937_64 random(20261214);
  for (int round = 0; round < 20'000; ++round) {
    const RandomTurn test(random, allowedLag);
    SetClocks::set(test.now, test.coarseLag);
    TurnClock turn(setSource);
    bool anyNear = false;
    for (const auto deadline : test.deadlines) {
      ASSERT_EQ(turn.reached(deadline), test.now >= deadline)
          << "round " << round << ": deadline " << nanoseconds(deadline - test.now) << " ns from now, coarse lag "
          << nanoseconds(test.coarseLag) << " ns";
      const auto ahead = deadline - SetClocks::coarse;
      anyNear = anyNear || (ahead > 0ns && ahead <= allowedLag);
    }
    // The precise clock only for a deadline the coarse one cannot rule on, and once a turn.
    ASSERT_EQ(SetClocks::preciseReads, anyNear ? 1 : 0) << "round " << round;
  }
}

TEST(TurnClock, ACoarseClockLaggingMoreThanAllowedMakesItLateNeverEarly) {
  std::mt19937_64 random(7);
  int late = 0;
  for (int round = 0; round < 20'000; ++round) {
    const RandomTurn test(random, 4 * allowedLag);
    SetClocks::set(test.now, test.coarseLag);
    TurnClock turn(setSource);
    for (const auto deadline : test.deadlines) {
      const bool reached = turn.reached(deadline);
      ASSERT_TRUE(!reached || test.now >= deadline)
          << "round " << round << ": deadline " << nanoseconds(deadline - test.now) << " ns from now";
      if (!reached && test.now >= deadline) ++late;
    }
  }
  EXPECT_GT(late, 0);  // the cases did reach beyond the allowance
}

}  // namespace
