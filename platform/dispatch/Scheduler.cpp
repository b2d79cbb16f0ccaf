#include "platform/dispatch/Scheduler.hpp"

#include <pthread.h>

#include <thread>
#include <vector>

#include "platform/dispatch/MainLoop.hpp"

#include "platform/dispatch/ProcessExit.hpp"
#include "platform/dispatch/Queue.hpp"

namespace platform::dispatch {

namespace {
const auto processStart = std::chrono::steady_clock::now();
}

Scheduler& Scheduler::shared() {
  static Scheduler* scheduler = new Scheduler();  // lives as long as the detached timer thread
  return *scheduler;
}

Scheduler::Scheduler() = default;

TimePoint Scheduler::realNow() const {
  return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now() - processStart);
}

TimePoint Scheduler::now() {
  std::lock_guard lock(mutex_);
  return virtual_ ? virtualNow_ : realNow();
}

bool Scheduler::isVirtual() {
  std::lock_guard lock(mutex_);
  return virtual_;
}

void Scheduler::schedule(TimePoint deadline, std::shared_ptr<Queue> queue, std::shared_ptr<WorkItem> item) {
  bool wakeMainLoop = false;
  bool mainWorkDue = false;
  {
    std::lock_guard lock(mutex_);
    const TimePoint current = virtual_ ? virtualNow_ : realNow();
    // Once stopped, timers fire no more: work due now is posted at once, behind
    // the main queue's work that was due when they stopped.
    const bool forMainLoop = !virtual_ && !stopped_ && queue == Queue::main();
    if (deadline > current || forMainLoop) {
      if (virtual_) {
        entries_.emplace(Key{deadline, nextSequence_++}, Entry{deadline, std::move(queue), std::move(item)});
        return;
      }
      // The timer thread sleeps until the earliest deadline: a later one needs no wake-up.
      const bool earlier = deadline < timerThreadNext();
      auto& entries = forMainLoop ? mainEntries_ : entries_;
      auto placed = entries.emplace(Key{deadline, nextSequence_++}, Entry{deadline, std::move(queue), std::move(item)});
      if (forMainLoop) noteMainEntries();
      if (forMainLoop && deadline <= current) {
        // Due already, yet behind whatever was due before it.
        mainWorkDue = true;
      } else if (forMainLoop && mainHosted_) {
        // The loop looks again after whatever it runs now; a waiting one must
        // learn of an earlier deadline.
        wakeMainLoop = placed.first == entries.begin();
      } else if (earlier) {
        startTimerThreadIfNeeded();
        changed_.notify_all();
      }
      if (!wakeMainLoop && !mainWorkDue) return;
    }
  }
  if (mainWorkDue) return takeDueMainWorkOnTheMainQueue();
  if (wakeMainLoop) {
    // On the main thread only work run inside its idle wait needs this.
    if (MainLoop::isMainThread())
      MainLoop::shared().wakeIdleWait();
    else
      MainLoop::shared().post([] {});
    return;
  }
  queue->async(std::move(item));
}

void Scheduler::takeDueMainWorkOnTheMainQueue() {
  // Posting nothing hands the main queue what is due, under its lock.
  Queue::main()->async(std::shared_ptr<WorkItem>());
}

std::vector<std::shared_ptr<WorkItem>> Scheduler::takeDueMainWork() {
  const auto earliest = mainEarliest_.load(std::memory_order_acquire);
  if (earliest == TimePoint::max().count()) return {};
  TurnClock turn;
  if (!turn.reached(processStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(TimePoint(earliest))))
    return {};
  std::vector<std::shared_ptr<WorkItem>> due;
  std::lock_guard lock(mutex_);
  if (virtual_) return due;
  const TimePoint current = stopped_ ? stoppedAt_ : realNow();
  while (!mainEntries_.empty() &&
         (mainEntries_.begin()->first.first <= current || mainEntries_.begin()->second.item->isCancelled())) {
    due.push_back(std::move(mainEntries_.extract(mainEntries_.begin()).mapped().item));
  }
  noteMainEntries();
  return due;
}

TimePoint Scheduler::timerThreadNext() {
  auto next = TimePoint::max();
  if (!entries_.empty()) next = entries_.begin()->first.first;
  if (!mainHosted_ && !mainEntries_.empty()) next = std::min(next, mainEntries_.begin()->first.first);
  return next;
}

std::optional<std::chrono::steady_clock::time_point> Scheduler::mainLoopWillWait() {
  const auto next = handOverDueMainEntries(true);
  if (!next) return std::nullopt;
  return processStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(*next);
}

void Scheduler::mainLoopEntered() { handOverDueMainEntries(true); }

void Scheduler::mainLoopTurn(TurnClock& turn) {
  const auto due = mainLoopDue_.load(std::memory_order_relaxed);
  if (due == TimePoint::max().count()) return;
  if (!turn.reached(processStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(TimePoint(due))))
    return;
  handOverDueMainEntries(false);
}

std::optional<TimePoint> Scheduler::handOverDueMainEntries(bool hosting) {
  {
    std::lock_guard lock(mutex_);
    if (virtual_ || stopped_) return std::nullopt;
    if (hosting) mainHosted_ = true;
    if (!mainHosted_) return std::nullopt;
    noteMainEntries();
  }
  takeDueMainWorkOnTheMainQueue();
  // A cancelled timer is no reason to wake; dropped outside the lock.
  std::vector<std::shared_ptr<WorkItem>> cancelled;
  std::lock_guard lock(mutex_);
  while (!mainEntries_.empty() && mainEntries_.begin()->second.item->isCancelled())
    cancelled.push_back(std::move(mainEntries_.extract(mainEntries_.begin()).mapped().item));
  noteMainEntries();
  if (mainEntries_.empty()) return std::nullopt;
  return mainEntries_.begin()->first.first;
}

void Scheduler::noteMainEntries() {
  auto earliest = TimePoint::max();
  if (!mainEntries_.empty() && !virtual_) earliest = mainEntries_.begin()->first.first;
  // Once stopped, what was not due by then never is.
  if (stopped_ && earliest > stoppedAt_) earliest = TimePoint::max();
  mainEarliest_.store(earliest.count(), std::memory_order_release);
  mainLoopDue_.store(mainHosted_ && !stopped_ ? earliest.count() : TimePoint::max().count(),
                     std::memory_order_relaxed);
}

void Scheduler::mainLoopLeft() {
  std::lock_guard lock(mutex_);
  if (!mainHosted_) return;
  mainHosted_ = false;
  noteMainEntries();
  if (mainEntries_.empty() || virtual_) return;
  startTimerThreadIfNeeded();
  changed_.notify_all();
}

void Scheduler::useVirtualTime() {
  // Dropped outside the lock: work may post to the main queue when it dies.
  std::map<Key, Entry> dropped;
  std::map<Key, Entry> droppedMain;
  std::lock_guard lock(mutex_);
  dropped.swap(entries_);
  droppedMain.swap(mainEntries_);
  virtual_ = true;
  virtualNow_ = TimePoint{0};
  noteMainEntries();
}

void Scheduler::useRealTime() {
  // Dropped outside the lock: work may post to the main queue when it dies.
  std::map<Key, Entry> dropped;
  std::map<Key, Entry> droppedMain;
  std::lock_guard lock(mutex_);
  dropped.swap(entries_);
  droppedMain.swap(mainEntries_);
  virtual_ = false;
  noteMainEntries();
  changed_.notify_all();
}

std::optional<Scheduler::Entry> Scheduler::popDue(TimePoint limit) {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || entries_.begin()->first.first > limit) return std::nullopt;
  auto node = entries_.extract(entries_.begin());
  return std::move(node.mapped());
}

void Scheduler::setVirtualNow(TimePoint now) {
  std::lock_guard lock(mutex_);
  if (now > virtualNow_) virtualNow_ = now;
}

void Scheduler::stop() {
  bool mainWorkDue;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    stoppedAt_ = realNow();
    noteMainEntries();
    mainWorkDue = mainEarliest_.load(std::memory_order_relaxed) != TimePoint::max().count();
    changed_.notify_all();
  }
  // The main queue's work that was due already runs as it would have without
  // the exit, ahead of whatever is posted from now on.
  if (mainWorkDue) takeDueMainWorkOnTheMainQueue();
}

void Scheduler::startTimerThreadIfNeeded() {
  if (timerThreadStarted_) return;
  ProcessExit::arm();
  timerThreadStarted_ = true;
  std::thread([this] { timerThreadLoop(); }).detach();
}

void Scheduler::timerThreadLoop() {
  ::pthread_setname_np(::pthread_self(), "talvik.timer");
  std::unique_lock lock(mutex_);
  // A cancelled timer (a watchdog that was not needed) is no reason to wake.
  // It is dropped outside the lock: its work may post to the main queue when it dies.
  std::vector<std::shared_ptr<WorkItem>> cancelled;
  const auto pruneCancelled = [&cancelled](std::map<Key, Entry>& entries) {
    while (!entries.empty() && entries.begin()->second.item->isCancelled())
      cancelled.push_back(std::move(entries.extract(entries.begin()).mapped().item));
  };
  for (;;) {
    pruneCancelled(entries_);
    if (!mainHosted_) {
      pruneCancelled(mainEntries_);
      noteMainEntries();
    }
    if (!cancelled.empty()) {
      lock.unlock();
      cancelled.clear();
      lock.lock();
      continue;
    }
    const TimePoint next = timerThreadNext();
    if (stopped_ || virtual_ || next == TimePoint::max()) {
      changed_.wait(lock);
      continue;
    }
    const TimePoint current = realNow();
    if (next > current) {
      changed_.wait_for(lock, next - current);
      continue;
    }
    std::vector<Entry> due;
    const auto takeDue = [&](std::map<Key, Entry>& entries) {
      while (!entries.empty() && entries.begin()->first.first <= current) {
        due.push_back(std::move(entries.extract(entries.begin()).mapped()));
      }
    };
    takeDue(entries_);
    const bool mainWorkDue = !mainHosted_ && !mainEntries_.empty() && mainEntries_.begin()->first.first <= current;
    lock.unlock();
    for (auto& entry : due) entry.queue->async(std::move(entry.item));
    if (mainWorkDue) takeDueMainWorkOnTheMainQueue();
    due.clear();  // the last hold on a queue, perhaps
    lock.lock();
  }
}

}  // namespace platform::dispatch
