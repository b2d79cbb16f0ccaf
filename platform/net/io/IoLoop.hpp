#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net {

// The one network loop: waits on every socket with epoll and runs the network
// work posted to it. While the host runs the main loop, the host's thread does
// the waiting whenever it is idle, so a read is handled, and its events are
// delivered, on the host's own thread without a hand-over; the network thread
// serves only while no host loop does (or one is busy for longer than a
// moment). One thread at a time serves, so watch, timer and unwatch calls,
// which belong on the serving thread, never race; another thread does that
// work only through runIfIdle(), which holds the serving thread off meanwhile.
// It lives as long as the process: serving stops in the exit step, and work
// posted after that is kept, never run.
class IoLoop {
public:
  using Task = std::function<void()>;
  using Handler = std::function<void(std::uint32_t events)>;
  using TimerId = std::uint64_t;

  static IoLoop& shared();
  IoLoop(const IoLoop&) = delete;
  IoLoop& operator=(const IoLoop&) = delete;

  // Runs the task on the serving thread, after what was posted before it.
  void post(Task task);
  // Runs the task at once on the calling thread, as the serving thread would,
  // when no thread is busy with the loop's work and nothing posted is waiting;
  // false, without running it, otherwise. Saves waking the loop for a short
  // piece of work while it only waits for sockets.
  bool runIfIdle(const Task& task);
  // The calling thread is the one serving the loop now (or running a task of
  // runIfIdle()).
  bool isLoopThread() const;

  void watch(int fd, std::uint32_t events, Handler handler);
  void modify(int fd, std::uint32_t events);
  void unwatch(int fd);

  TimerId addTimer(std::chrono::steady_clock::duration delay, Task task);
  void cancelTimer(TimerId id);

  // On the serving thread: the part of a round left to the handler, posted
  // task or timer now running, from 1 (a whole round) to 0 (one read and no
  // more). The ready sockets, posted work and due timers of a round share its
  // time, so a round stays short however many streams flood, and a stream
  // scales its turn by this. 1 outside a round.
  double turnShare() const;

  // Times the network thread, woken by the takeover alarm, found posted work
  // that no post had rung it for. Tests check that posted work wakes it.
  std::uint64_t postsLeftToTakeover() const;

private:
  class HostWaiter;
  enum class Server { none, network, host };
  using Deadline = std::chrono::steady_clock::time_point;
  using Timers = std::multimap<Deadline, std::pair<TimerId, Task>>;

  IoLoop();
  void stop();
  void run();
  // One round: waits for sockets, then runs handlers, posted work and due
  // timers, ending by `roundLimit` where it can.
  void serveOnce(int timeoutMs, Deadline roundLimit = Deadline::max());
  void interrupt();
  void runPosted();
  void runDueTimers();
  std::size_t dueTimerCount(Deadline now) const;
  std::size_t postedCount();
  int nextTimeoutMs() const;
  // Takes the timer out of the map and gives its closure to the caller.
  Task takeTimer(Timers::iterator it);

  // The host's side, called by the main loop on its thread.
  void hostWait(Deadline deadline);
  // Serves until the deadline or until the main loop is woken.
  void serveWhileHostIdle(Deadline deadline);
  void hostWake();
  void hostLeft();
  // Under roleMutex_: the network thread wakes after `delay` to look whether
  // it must serve; zero clears the alarm.
  void setTakeoverAlarm(std::chrono::nanoseconds delay);
  void awaitTakeoverAlarm();
  // Under roleMutex_, on the network thread after its alarm rang: sets it
  // again for a host that left its wait less than the delay ago.
  void renewTakeoverAlarm();
  // Under roleMutex_: the alarm rings within `delay` at the latest.
  void alarmWithin(std::chrono::nanoseconds delay);
  // Under roleMutex_: the host serves or served a moment ago.
  bool hostIsServing() const;

  int epollFd_ = -1;
  int wakeFd_ = -1;
  int takeoverAlarmFd_ = -1;  // the network thread's wake-up while the host serves
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Task> posted_;
  // Held while handlers, timers and posted work run, not while epoll waits.
  std::mutex workMutex_;
  std::atomic<std::thread::id> guest_{};  // runs a task of runIfIdle()
  Deadline wakeAt_ = Deadline::max();     // when the waiting server looks again; under workMutex_
  // The serving thread (or the guest) only.
  std::unordered_map<int, std::shared_ptr<Handler>> handlers_;
  Timers timers_;
  TimerId nextTimerId_ = 1;
  // The round being served: when it should end, and the pieces of work left in it.
  bool inRound_ = false;
  Deadline roundEnds_{};
  std::size_t piecesLeft_ = 0;
  // More than one piece was ready, or a deadline ends the round early.
  bool roundShared_ = false;

  mutable std::mutex roleMutex_;  // who serves
  std::condition_variable roleChanged_;
  Server server_ = Server::none;
  std::atomic<std::thread::id> serving_{};
  bool hostActive_ = false;  // the host runs its loop
  bool hostWants_ = false;   // the host waits for the network thread to hand over
  Deadline hostLastServed_{};
  bool alarmArmed_ = false;
  Deadline alarmDue_ = Deadline::max();
  bool alarmRungForPost_ = false;  // a post asked the alarm to ring soon
  std::uint64_t postsLeftToTakeover_ = 0;
  // Host waits in a row that ended soon after they began: the host is busy
  // with a burst of reads.
  int quickHostWaits_ = 0;
  // A main-loop post woke the loop since the host last began to wait; the
  // network thread may have taken that wake-up, so the host checks this too.
  std::atomic<bool> hostWakeRequested_{false};
  std::thread thread_;
};

}  // namespace platform::net
