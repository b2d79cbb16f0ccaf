/*
 * Exercises the small state holders: the queue, the watcher that drains it, the observable
 * dictionary and the lifecycle values. Elements enter and leave the queue at once, but its
 * snapshots are published later from the main queue. The queue tests therefore run the virtual
 * clock until idle before they look at what was published.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/ObservableDictionary.hpp"
#include "Talvik/core/Queue.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainLoop.hpp"

using namespace talvik;
using platform::dispatch::VirtualClock;

namespace {

class QueueHolderTest : public ::testing::Test {
protected:
  VirtualClock clock;
  std::shared_ptr<Queue<std::string>> queue = Queue<std::string>::make();
  std::vector<std::vector<std::string>> published;
  // Declared last, so it is set up after the queue and the vector its callback uses, and is
  // destroyed before them.
  platform::reactive::Cancellable subscription =
      queue->elementsPublisher().sink([this](const std::vector<std::string>& v) { published.push_back(v); });
};

TEST_F(QueueHolderTest, PublishesASnapshotFromTheMainQueueAfterEachChange) {
  queue->enqueue("a");
  queue->enqueue("b");
  clock.runUntilIdle();
  EXPECT_EQ(queue->dequeue(), "a");
  clock.runUntilIdle();
  using V = std::vector<std::string>;
  // The leading empty snapshot is delivered on subscribing. The two enqueues made before the clock
  // runs still give two separate snapshots.
  EXPECT_EQ(published, (std::vector<V>{V{}, V{"a"}, V{"a", "b"}, V{"b"}}));
}

TEST_F(QueueHolderTest, RemoveTakesMatchesInOrderAndKeepsTheRest) {
  for (auto s : {"x1", "y", "x2", "z"}) queue->enqueue(s);
  clock.runUntilIdle();
  published.clear();
  EXPECT_TRUE(queue->remove([](const std::string& s) { return s == "nope"; }).empty());
  clock.runUntilIdle();
  EXPECT_TRUE(published.empty()) << "a removal that matches nothing publishes nothing";
  EXPECT_EQ(queue->remove([](const std::string& s) { return s[0] == 'x'; }), (std::vector<std::string>{"x1", "x2"}));
  EXPECT_EQ(queue->dequeue(), "y");
  EXPECT_EQ(queue->dequeue(), "z");
  EXPECT_EQ(queue->dequeue(), std::nullopt);
  EXPECT_TRUE(queue->isEmpty());
}

TEST_F(QueueHolderTest, WatcherDrainsExistingElementsAtCreationThenEachPublication) {
  queue->enqueue("a");
  queue->enqueue("b");
  clock.runUntilIdle();
  std::vector<std::string> executed;
  auto watcher = std::make_unique<Watcher<std::string>>(queue, [&](std::string s) {
    executed.push_back(s);
    // Queued before the drain's next take, so the same drain takes it.
    if (s == "b") queue->enqueue("c");
  });
  // Checked before the clock runs, so the watcher must have drained the queue inside its
  // constructor.
  EXPECT_EQ(executed, (std::vector<std::string>{"a", "b", "c"}));
  queue->enqueue("d");
  clock.runUntilIdle();
  // However many publications were still waiting, "d" runs once, because draining takes it out of
  // the queue.
  EXPECT_EQ(executed, (std::vector<std::string>{"a", "b", "c", "d"}));

  watcher.reset();
  queue->enqueue("e");
  clock.runUntilIdle();
  EXPECT_EQ(executed.size(), 4u);
  EXPECT_FALSE(queue->isEmpty()) << "the queue keeps elements nobody drains";
}

TEST_F(QueueHolderTest, APublicationAfterTheQueueIsGoneIsDropped) {
  queue->enqueue("a");
  clock.runUntilIdle();
  // This leaves a publication waiting in the main loop, and the queue is released before it gets
  // to run.
  queue->dequeue();
  auto before = published.size();
  subscription.cancel();
  std::weak_ptr<Queue<std::string>> watch = queue;
  queue.reset();
  clock.runUntilIdle();
  // The waiting work must not keep the queue alive once the loop has run.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(published.size(), before);
}

TEST(ObservableDictionaryTest, CallsDidChangeAfterEveryChange) {
  ObservableDictionary<int, std::string> dictionary;
  int changes = 0;
  dictionary.didChange = [&] { ++changes; };
  dictionary.setValue(1, "a");
  dictionary.removeValue(2);
  dictionary.removeValue(1);
  // Setting key 1 and removing it make two changes; removing key 2, which was not there, makes
  // none.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(dictionary.dictionary().empty());
}

TEST(LifecycleVarsTest, StartsEmptyAndNotDismissed) {
  EXPECT_EQ(LifecycleVars::maintenanceAlert().value(), nullptr);
  EXPECT_FALSE(LifecycleVars::maintenanceAlertDismissed());
}

}  // namespace
