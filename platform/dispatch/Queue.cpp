#include "platform/dispatch/Queue.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Group.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/ProcessExit.hpp"
#include "platform/dispatch/Scheduler.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/dispatch/ThreadPool.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::dispatch {

namespace {

thread_local Queue* runningQueue = nullptr;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "dispatch: %s\n", message.c_str());
  std::abort();
}

class MainQueue final : public Queue {
public:
  MainQueue() : Queue("com.apple.main-thread", Kind::serial, true) {}

protected:
  void start(std::function<void()> step) override { MainLoop::shared().post(std::move(step)); }
};

class PoolQueue final : public Queue {
public:
  PoolQueue(std::string label, Kind kind) : Queue(std::move(label), kind, false) {}

protected:
  void start(std::function<void()> step) override { ThreadPool::shared().submit(std::move(step)); }
};

}  // namespace

struct Queue::State {
  struct Pending {
    std::shared_ptr<WorkItem> item;
    bool barrier;
  };
  std::mutex mutex;
  std::deque<Pending> pending;
  std::size_t running = 0;
  bool barrierRunning = false;
};

Queue::Queue(std::string label, Kind kind, bool isMain)
    : label_(std::move(label)), kind_(kind), isMain_(isMain), state_(std::make_shared<State>()) {}

std::shared_ptr<Queue> Queue::main() {
  static const Immortal<std::shared_ptr<Queue>> queue(std::make_shared<MainQueue>());
  return *queue;
}

std::shared_ptr<Queue> Queue::global() {
  static const Immortal<std::shared_ptr<Queue>> queue(std::make_shared<PoolQueue>("global", Kind::concurrent));
  return *queue;
}

std::shared_ptr<Queue> Queue::makeSerial(std::string label) {
  return std::make_shared<PoolQueue>(std::move(label), Kind::serial);
}

std::shared_ptr<Queue> Queue::makeConcurrent(std::string label) {
  return std::make_shared<PoolQueue>(std::move(label), Kind::concurrent);
}

std::shared_ptr<Queue> Queue::current() {
  if (runningQueue) return runningQueue->shared_from_this();
  if (MainLoop::isMainThread()) return main();
  return nullptr;
}

std::string Queue::currentLabel() {
  auto queue = current();
  return queue ? queue->label() : std::string();
}

bool Queue::isCurrent() const {
  if (isMain_) return MainLoop::isMainThread();
  return runningQueue == this;
}

void Queue::async(std::function<void()> work) { enqueue(WorkItem::make(std::move(work)), false); }

void Queue::async(std::shared_ptr<WorkItem> item) { enqueue(std::move(item), false); }

void Queue::async(Group& group, std::function<void()> work) {
  group.enter();
  async([group, work = std::move(work)]() mutable {
    work();
    group.leave();
  });
}

void Queue::asyncBarrier(std::function<void()> work) { enqueue(WorkItem::make(std::move(work)), true); }

void Queue::asyncAfter(Duration delay, std::function<void()> work) {
  asyncAfter(delay, WorkItem::make(std::move(work)));
}

void Queue::asyncAfter(Duration delay, std::shared_ptr<WorkItem> item) {
  asyncAt(Clock::now() + delay, std::move(item));
}

void Queue::asyncAt(TimePoint deadline, std::shared_ptr<WorkItem> item) {
  Scheduler::shared().schedule(deadline, shared_from_this(), std::move(item));
}

void Queue::sync(const std::function<void()>& work) { syncImpl(work, false); }

void Queue::syncBarrier(const std::function<void()>& work) { syncImpl(work, true); }

void Queue::syncImpl(const std::function<void()>& work, bool barrier) {
  if (isMain_ && MainLoop::isMainThread()) {
    work();
    return;
  }
  if (kind_ == Kind::serial && isCurrent())
    fatal("sync onto the serial queue \"" + label_ + "\" from itself deadlocks");
  // Shared, because the side that signals last may still be inside the semaphore
  // when the other side returns.
  auto done = std::make_shared<Semaphore>();
  if (isMain_) {
    enqueue(WorkItem::make([&work, done] {
              work();
              done->signal();
            }),
            barrier);
    done->wait();
    return;
  }
  // Like the platform, run the work on the calling thread once the queue lets it
  // start; a worker holds the queue's slot meanwhile, so ordering and barriers hold.
  auto admitted = std::make_shared<Semaphore>();
  if (ProcessExit::isExiting()) {
    // The pool starts nothing once the process exits; a destructor that
    // syncs then must not wait for it.
    admitted->signal();
  } else {
    enqueue(WorkItem::make([admitted, done] {
              admitted->signal();
              done->wait();
            }),
            barrier);
  }
  admitted->wait();
  Queue* previous = runningQueue;
  runningQueue = this;
  work();
  runningQueue = previous;
  done->signal();
}

void Queue::enqueue(std::shared_ptr<WorkItem> item, bool barrier) {
  // Outlives the lock: a cancelled item's work may post when it is dropped.
  std::vector<std::shared_ptr<WorkItem>> due;
  {
    std::lock_guard lock(state_->mutex);
    // Delayed work whose deadline has passed goes ahead of what is posted now.
    if (isMain_) due = Scheduler::shared().takeDueMainWork();
    for (const auto& delayed : due) {
      if (!delayed->isCancelled()) state_->pending.push_back({delayed, false});
    }
    if (item) state_->pending.push_back({std::move(item), barrier});
  }
  pump();
}

void Queue::pump() {
  std::vector<State::Pending> ready;
  {
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    while (!s.pending.empty() && !s.barrierRunning) {
      const bool exclusive = kind_ == Kind::serial || s.pending.front().barrier;
      if (exclusive && s.running > 0) break;
      ready.push_back(std::move(s.pending.front()));
      s.pending.pop_front();
      ++s.running;
      if (exclusive) {
        s.barrierRunning = true;
        break;
      }
    }
  }
  for (auto& next : ready) {
    start([self = shared_from_this(), item = std::move(next.item)] { self->runItem(item); });
  }
}

void Queue::runItem(const std::shared_ptr<WorkItem>& first) {
  // A serial pool queue keeps its worker for the items that are already waiting,
  // so a busy queue costs one wake-up per batch, not one per item. The main queue
  // returns to the loop after each item so other main-loop tasks interleave.
  constexpr int batchLimit = 64;
  const bool batches = kind_ == Kind::serial && !isMain_;
  auto item = first;
  for (int ran = 1;; ++ran) {
    Queue* previous = runningQueue;
    runningQueue = this;
    item->perform();
    runningQueue = previous;
    if (!batches || ran == batchLimit) break;
    auto next = takeNextInBatch();
    if (!next) break;
    // The item before is let go here, outside the lock: a cancelled one still
    // holds its work, whose captures may post to this queue when they die.
    item = std::move(next);
  }
  finished();
}

std::shared_ptr<WorkItem> Queue::takeNextInBatch() {
  std::lock_guard lock(state_->mutex);
  if (state_->pending.empty()) return nullptr;
  auto next = std::move(state_->pending.front().item);
  state_->pending.pop_front();
  return next;
}

void Queue::finished() {
  {
    std::lock_guard lock(state_->mutex);
    --state_->running;
    state_->barrierRunning = false;
  }
  pump();
}

}  // namespace platform::dispatch
