/*
 * Runs small pieces of recorded work through an ActionHelper and checks when each performing rule
 * lets them start. The work notes its name in a shared list, so the list shows both the order and
 * the number of runs. Work is dispatched through queues that the VirtualClock drives, which is why
 * a test lets the clock run until idle before it reads the list.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "Talvik/client/ActionHelper.hpp"
#include "platform/dispatch/Clock.hpp"

using namespace talvik;
using platform::dispatch::VirtualClock;

namespace {

class ActionHelperTest : public ::testing::Test {
protected:
  // Builds work that notes its name and then answers with the given promise. By default that
  // promise is already fulfilled, so the action finishes as soon as it has run; an unsettled
  // promise keeps it executing, and nullopt stands for work that has no promise at all. The lock
  // covers the list because work and test may be on different threads.
  Action::Work record(std::string name, std::optional<Promise<>> result = Promise<>::fulfilled(Void{})) {
    return [this, name, result]() -> std::optional<Promise<>> {
      std::lock_guard lock(mutex);
      runs.push_back(name);
      return result;
    };
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return runs;
  }

  VirtualClock clock;
  std::shared_ptr<ActionHelper> helper = ActionHelper::make();
  std::mutex mutex;
  std::vector<std::string> runs;
};

TEST_F(ActionHelperTest, EnqueuedActionsRunInArrivalOrderAndNoRuleMeansEnqueue) {
  helper->enqueue(record("first"), "first", ActionPerformEnum::enqueue());
  helper->enqueue(record("second"), "second");
  helper->enqueue(record("third"), "third", ActionPerformEnum::enqueue());
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(helper->isExecutingActions());
}

TEST_F(ActionHelperTest, NowRunsAtOnceAndAnUnsettledPromiseDoesNotHoldBackTheNext) {
  Promise<> never;
  helper->enqueue(record("slow", never), "slow", ActionPerformEnum::now());
  clock.runUntilIdle();
  helper->enqueue(record("quick"), "quick", ActionPerformEnum::now());
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), (std::vector<std::string>{"slow", "quick"}));
  EXPECT_TRUE(helper->isExecutingActions());  // "slow" has not finished
  // Copies of a promise share one outcome, so fulfilling this handle settles the promise the work
  // returned earlier, and the action ends.
  never.fulfill();
  clock.runUntilIdle();
  EXPECT_FALSE(helper->isExecutingActions());
}

TEST_F(ActionHelperTest, WorkWithoutPromiseFinishesAtOnceWithoutCompletion) {
  auto action = std::make_shared<Action>(record("plain", std::nullopt), "plain", ActionPerformEnum::now());
  bool completed = false;
  action->completion = [&] { completed = true; };
  helper->execute(action);
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), std::vector<std::string>{"plain"});
  // The completion belongs to a promise being settled. Work that returns none is finished without
  // it, so nothing may rely on the completion as the sign of the end.
  EXPECT_FALSE(completed);
  EXPECT_FALSE(helper->isExecutingActions());
}

TEST_F(ActionHelperTest, EveryRunsAtOnceThenOnEachIntervalWhileTheActionLives) {
  auto action = std::make_shared<Action>(record("tick"), "tick", ActionPerformEnum::every(5.0));
  helper->run(action, action->perform);
  clock.runUntilIdle();
  EXPECT_EQ(recorded().size(), 1u);
  // Ten seconds at an interval of five add two runs to the immediate one, which makes three.
  clock.advance(10.0);
  EXPECT_EQ(recorded().size(), 3u);
  // The test held the action's owning pointer. The repeating timer does not keep the action alive,
  // so letting go of it here is what stops the runs.
  action.reset();
  clock.advance(10.0);
  EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(ActionHelperTest, BondRunsOnTheFirstMatchOnlyAndAtOnceWhenAlreadyMatching) {
  platform::reactive::CurrentValueSubject<bool> flag(false);
  auto bound = std::make_shared<Action>(
      record("bool"), "bool", ActionPerformEnum::dynamicBool(ActionPerformDynamicTypeEnum<bool>::makeBond(flag, true)));
  helper->run(bound, bound->perform);
  clock.runUntilIdle();
  EXPECT_TRUE(recorded().empty());
  flag.send(true);
  clock.runUntilIdle();
  // The value leaves the match and returns to it. A bond is used up by its first match, so this
  // adds no second run.
  flag.send(false);
  flag.send(true);
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), std::vector<std::string>{"bool"});

  platform::reactive::CurrentValueSubject<std::string> text("ready");
  auto matching = std::make_shared<Action>(
      record("string"), "string",
      ActionPerformEnum::dynamicString(ActionPerformDynamicTypeEnum<std::string>::makeBond(text, "ready")));
  // The text already equals the awaited value when the action is bound, so no later send is
  // needed. The number below passes 2 without effect and runs the work at 3.
  helper->run(matching, matching->perform);
  platform::reactive::CurrentValueSubject<int> number(1);
  auto counting = std::make_shared<Action>(
      record("int"), "int", ActionPerformEnum::dynamicInt(ActionPerformDynamicTypeEnum<int>::makeBond(number, 3)));
  helper->run(counting, counting->perform);
  number.send(2);
  number.send(3);
  clock.runUntilIdle();
  EXPECT_EQ(recorded(), (std::vector<std::string>{"bool", "string", "int"}));
}

TEST_F(ActionHelperTest, RemoveTakesOnlyWhatIsStillInThePipeline) {
  auto id = helper->enqueue(record("kept"), "kept");
  // An id that is not in the pipeline is ignored, and the queued action still runs.
  helper->remove(platform::UUID::make());
  clock.runUntilIdle();
  helper->remove(id);  // already taken and run
  EXPECT_EQ(recorded(), std::vector<std::string>{"kept"});
  EXPECT_TRUE(helper->actionsPipeline()->isEmpty());
}

TEST_F(ActionHelperTest, EveryActionIsAnnounced) {
  std::vector<std::string> announced;
  auto subscription = helper->actionsUpdated().sink(
      [&](const std::shared_ptr<Action>& action) { announced.push_back(action->tag.value_or("")); });
  helper->enqueue(record("a"), "a");
  helper->enqueue(record("b"), "b", ActionPerformEnum::now());
  // Read before the clock runs, so the announcement is made by enqueue itself and not by the work
  // starting.
  EXPECT_EQ(announced, (std::vector<std::string>{"a", "b"}));
  // Lets the queued work run while the fixture it writes to still exists.
  clock.runUntilIdle();
}

}  // namespace
