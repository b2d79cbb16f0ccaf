#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/Time.hpp"
#include "platform/dispatch/TurnClock.hpp"
#include "platform/dispatch/WorkItem.hpp"

namespace platform::dispatch {

class Queue;

// Holds delayed work until its deadline and then hands it to its queue. Real
// time is served by one timer thread; virtual time moves only when advanced.
class Scheduler {
public:
  struct Entry {
    TimePoint deadline;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<WorkItem> item;
  };

  static Scheduler& shared();

  TimePoint now();
  bool isVirtual();
  void schedule(TimePoint deadline, std::shared_ptr<Queue> queue, std::shared_ptr<WorkItem> item);

  // Switching drops every pending entry: they belong to the other time line.
  void useVirtualTime();
  void useRealTime();
  // Virtual time only: the earliest entry due at or before `limit`, if any.
  std::optional<Entry> popDue(TimePoint limit);
  void setVirtualNow(TimePoint now);
  // At exit: timers fire no more. Only the main queue's work that is due
  // already is still handed over, ahead of whatever is posted later.
  void stop();

  // The main loop's side, on its thread. While a host runs the main loop, the
  // loop times the main queue's entries by its own waits, so the timer thread
  // does not wake for them: before each wait the loop hands the due ones to
  // the main queue and learns when the next one is due. When the loop is left
  // the timer thread serves them again.
  std::optional<std::chrono::steady_clock::time_point> mainLoopWillWait();
  // The loop starts: it times the main queue's entries from its first task, as
  // a queue that is busy from the start may not let it wait for a long while.
  void mainLoopEntered();
  // Between two tasks of a loop that does not wait: hands the main queue's
  // entries due by `turn` over all the same, so a queue that never empties
  // gets them on time. An atomic load while none is near.
  void mainLoopTurn(TurnClock& turn);
  void mainLoopLeft();

  // The main queue's side, under its own lock, whenever work is posted to it:
  // its delayed work due by now (once stopped: by then), in deadline order,
  // to go ahead of what is posted, and any cancelled ahead of it, to be
  // dropped outside that lock. Handing it over only there keeps deadline
  // order against all that is posted to the main queue, from any thread. An
  // atomic load while none is near.
  std::vector<std::shared_ptr<WorkItem>> takeDueMainWork();

private:
  Scheduler();
  void timerThreadLoop();
  void startTimerThreadIfNeeded();
  TimePoint realNow() const;
  // Under mutex_: when the timer thread must wake next (TimePoint::max() for never).
  TimePoint timerThreadNext();
  // Hands the main queue's due entries to it; when the next one is due, if any.
  std::optional<TimePoint> handOverDueMainEntries(bool hosting);
  // Not under mutex_: hands the main queue its due work.
  void takeDueMainWorkOnTheMainQueue();
  // Under mutex_, after mainEntries_ or mainHosted_ changed.
  void noteMainEntries();

  using Key = std::pair<TimePoint, std::uint64_t>;  // equal deadlines keep submission order

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, Entry> entries_;
  std::map<Key, Entry> mainEntries_;  // the main queue's, in real time
  bool mainHosted_ = false;           // a host runs the main loop and times them
  // When the loop must next hand entries over (max while it times none); read
  // without mutex_ between tasks, where a stale value only costs one more turn.
  std::atomic<TimePoint::rep> mainLoopDue_{TimePoint::max().count()};
  // The earliest of mainEntries_ (max while none), whoever times them.
  std::atomic<TimePoint::rep> mainEarliest_{TimePoint::max().count()};
  std::uint64_t nextSequence_ = 0;
  bool virtual_ = false;
  TimePoint virtualNow_{0};
  bool timerThreadStarted_ = false;
  bool stopped_ = false;
  TimePoint stoppedAt_{0};
};

}  // namespace platform::dispatch
