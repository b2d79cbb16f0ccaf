#include "platform/dispatch/Scheduler.hpp"

#include <thread>
#include <vector>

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
  {
    std::lock_guard lock(mutex_);
    const TimePoint current = virtual_ ? virtualNow_ : realNow();
    if (deadline > current) {
      auto placed = entries_.emplace(Key{deadline, nextSequence_++}, Entry{deadline, std::move(queue), std::move(item)});
      // The timer thread sleeps until the earliest deadline: a later one needs no wake-up.
      if (!virtual_ && placed.first == entries_.begin()) {
        startTimerThreadIfNeeded();
        changed_.notify_all();
      }
      return;
    }
  }
  queue->async(std::move(item));
}

void Scheduler::useVirtualTime() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  virtual_ = true;
  virtualNow_ = TimePoint{0};
}

void Scheduler::useRealTime() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  virtual_ = false;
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
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

void Scheduler::startTimerThreadIfNeeded() {
  if (timerThreadStarted_) return;
  ProcessExit::arm();
  timerThreadStarted_ = true;
  std::thread([this] { timerThreadLoop(); }).detach();
}

void Scheduler::timerThreadLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A cancelled timer (a watchdog that was not needed) is no reason to wake.
    while (!entries_.empty() && entries_.begin()->second.item->isCancelled()) entries_.erase(entries_.begin());
    if (stopped_ || virtual_ || entries_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const TimePoint next = entries_.begin()->first.first;
    const TimePoint current = realNow();
    if (next > current) {
      changed_.wait_for(lock, next - current);
      continue;
    }
    std::vector<Entry> due;
    while (!entries_.empty() && entries_.begin()->first.first <= current) {
      due.push_back(std::move(entries_.extract(entries_.begin()).mapped()));
    }
    lock.unlock();
    for (auto& entry : due) entry.queue->async(std::move(entry.item));
    lock.lock();
  }
}

}  // namespace platform::dispatch
