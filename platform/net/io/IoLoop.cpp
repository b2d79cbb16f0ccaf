#include "platform/net/io/IoLoop.hpp"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/ProcessExit.hpp"

namespace platform::net {

namespace {

// How long a busy host may leave the sockets unserved before the network
// thread serves them in its place.
constexpr auto takeoverDelay = std::chrono::milliseconds(20);
// During a burst the alarm stays set across the host's waits: it rings at
// most once per delay, where clearing and setting it costs two system calls
// per wait. Outside bursts it is cleared, so an idle loop wakes nobody.
constexpr auto quickHostWait = std::chrono::milliseconds(5);
constexpr int burstHostWaits = 16;
// What a round of the loop may take, shared by all that is ready in it: one
// stream's turn when it is the only one.
constexpr auto roundTime = std::chrono::milliseconds(2);
// Work posted while nobody serves: a host busy with a short task serves it
// when it is back in its wait; after this long the network thread does.
constexpr auto postedWorkDelay = std::chrono::milliseconds(1);

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return wait < 0 ? 0 : static_cast<int>(std::min<long long>(wait, 60'000));
}

}  // namespace

class IoLoop::HostWaiter final : public dispatch::IdleWaiter {
public:
  explicit HostWaiter(IoLoop& loop) : loop_(loop) {}
  void idleWait(Deadline deadline) override { loop_.hostWait(deadline); }
  void wake() override { loop_.hostWake(); }
  void hostLeft() override { loop_.hostLeft(); }

private:
  IoLoop& loop_;
};

IoLoop& IoLoop::shared() {
  static IoLoop* loop = new IoLoop();
  return *loop;
}

IoLoop::IoLoop() {
  dispatch::ProcessExit::arm();
  OPENSSL_init_ssl(0, nullptr);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  takeoverAlarmFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0 || takeoverAlarmFd_ < 0) throw std::runtime_error("cannot create the network loop");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wakeFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  thread_ = std::thread([this] { run(); });
  dispatch::MainLoop::shared().setIdleWaiter(std::make_shared<HostWaiter>(*this));
  dispatch::ProcessExit::addStopStep([this] { stop(); });
}

void IoLoop::stop() {
  dispatch::MainLoop::shared().setIdleWaiter(nullptr);
  {
    std::lock_guard lock(roleMutex_);
    stopping_ = true;
    setTakeoverAlarm(std::chrono::nanoseconds(1));
  }
  roleChanged_.notify_all();
  interrupt();
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

bool IoLoop::isLoopThread() const {
  const auto self = std::this_thread::get_id();
  return serving_.load() == self || guest_.load() == self;
}

bool IoLoop::runIfIdle(const Task& task) {
  if (isLoopThread()) {
    task();
    return true;
  }
  if (stopping_) return false;
  std::unique_lock work(workMutex_, std::try_to_lock);
  if (!work.owns_lock()) return false;
  {
    // Posted work keeps its place ahead of this task.
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) return false;
  }
  guest_ = std::this_thread::get_id();
  struct Leave {
    std::atomic<std::thread::id>& guest;
    ~Leave() { guest = std::thread::id(); }
  } leave{guest_};
  task();
  // The waiting server wakes only for what it would otherwise miss.
  bool wake = !timers_.empty() && timers_.begin()->first < wakeAt_;
  if (!wake) {
    std::lock_guard lock(mutex_);
    wake = !posted_.empty();
  }
  if (wake) interrupt();
  return true;
}

void IoLoop::interrupt() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void IoLoop::post(Task task) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = posted_.empty();
    posted_.push_back(std::move(task));
  }
  // The serving thread runs it before it waits again.
  if (!wasEmpty || isLoopThread()) return;
  {
    std::lock_guard lock(roleMutex_);
    if (server_ == Server::none) {
      // The network thread sleeps while the host runs a task; it serves the
      // work if the host is not back in its wait soon. Without a host it is
      // about to serve and finds the work before waiting.
      if (hostActive_ && !stopping_) {
        alarmWithin(postedWorkDelay);
        alarmRungForPost_ = true;
      }
      return;
    }
  }
  interrupt();
}

void IoLoop::watch(int fd, std::uint32_t events, Handler handler) {
  handlers_[fd] = std::make_shared<Handler>(std::move(handler));
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
}

void IoLoop::modify(int fd, std::uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.fd = fd;
  ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &event);
}

void IoLoop::unwatch(int fd) {
  if (handlers_.erase(fd) > 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

IoLoop::TimerId IoLoop::addTimer(std::chrono::steady_clock::duration delay, Task task) {
  TimerId id = nextTimerId_++;
  timers_.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
  return id;
}

void IoLoop::cancelTimer(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.first == id) {
      // Let go here, once the map is whole again.
      [[maybe_unused]] const auto task = takeTimer(it);
      return;
    }
  }
}

IoLoop::Task IoLoop::takeTimer(Timers::iterator it) {
  // A closure may hold the last reference to an object that adds or cancels
  // timers as it goes, so it must not die inside the erase.
  auto task = std::exchange(it->second.second, nullptr);
  timers_.erase(it);
  return task;
}

int IoLoop::nextTimeoutMs() const {
  if (timers_.empty()) return -1;
  return millisecondsUntil(timers_.begin()->first);
}

std::uint64_t IoLoop::postsLeftToTakeover() const {
  std::lock_guard lock(roleMutex_);
  return postsLeftToTakeover_;
}

double IoLoop::turnShare() const {
  // A stream alone in an unhurried round keeps its whole turn, however late
  // its thread got to it.
  if (!inRound_ || !roundShared_) return 1.0;
  const auto left = std::chrono::duration<double>(roundEnds_ - std::chrono::steady_clock::now()) /
                    std::chrono::duration<double>(roundTime);
  return std::clamp(left, 0.0, 1.0) / static_cast<double>(std::max<std::size_t>(piecesLeft_, 1));
}

std::size_t IoLoop::dueTimerCount(Deadline now) const {
  std::size_t count = 0;
  for (auto it = timers_.begin(); it != timers_.end() && it->first <= now; ++it) ++count;
  return count;
}

std::size_t IoLoop::postedCount() {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

void IoLoop::runPosted() {
  std::vector<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(posted_);
  }
  piecesLeft_ = tasks.size() + dueTimerCount(std::chrono::steady_clock::now());
  for (auto& task : tasks) {
    task();
    if (piecesLeft_ > 1) --piecesLeft_;
  }
}

void IoLoop::runDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  piecesLeft_ = dueTimerCount(now);
  while (!timers_.empty() && timers_.begin()->first <= now) {
    const auto task = takeTimer(timers_.begin());
    task();
    if (piecesLeft_ > 1) --piecesLeft_;
  }
}

void IoLoop::serveOnce(int timeoutMs, Deadline roundLimit) {
  std::unique_lock work(workMutex_);
  int timeout = nextTimeoutMs();
  if (timeoutMs >= 0 && (timeout < 0 || timeoutMs < timeout)) timeout = timeoutMs;
  {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) timeout = 0;
  }
  // When the wait below ends at the latest; a guest's earlier timer wakes it.
  // The wait is rounded up to whole milliseconds, so a timer it waits for is
  // not taken for an earlier one.
  wakeAt_ = Deadline::max();
  if (timeout >= 0) wakeAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  if (!timers_.empty()) wakeAt_ = std::min(wakeAt_, timers_.begin()->first);
  work.unlock();
  constexpr int maxEvents = 64;
  epoll_event events[maxEvents];
  const int count = ::epoll_wait(epollFd_, events, maxEvents, timeout);
  work.lock();
  const auto roundStart = std::chrono::steady_clock::now();
  inRound_ = true;
  roundEnds_ = std::min(roundStart + roundTime, roundLimit);
  const auto isWake = [this](const epoll_event& event) { return event.data.fd == wakeFd_; };
  const auto ready = static_cast<std::size_t>(std::max(count, 0));
  piecesLeft_ = ready - static_cast<std::size_t>(std::count_if(events, events + ready, isWake)) + postedCount() +
                dueTimerCount(roundStart);
  roundShared_ = piecesLeft_ > 1 || roundLimit < roundStart + roundTime;
  for (int i = 0; i < count; ++i) {
    int fd = events[i].data.fd;
    if (fd == wakeFd_) {
      std::uint64_t value;
      [[maybe_unused]] auto readBytes = ::read(wakeFd_, &value, sizeof value);
      continue;
    }
    // A handler may unwatch itself or others; hold it while it runs.
    auto it = handlers_.find(fd);
    if (it != handlers_.end()) {
      auto handler = it->second;
      (*handler)(events[i].events);
    }
    if (piecesLeft_ > 1) --piecesLeft_;
  }
  runPosted();
  runDueTimers();
  inRound_ = false;
}

bool IoLoop::hostIsServing() const {
  if (!hostActive_) return false;
  return server_ == Server::host || std::chrono::steady_clock::now() - hostLastServed_ < takeoverDelay;
}

void IoLoop::run() {
  ::pthread_setname_np(::pthread_self(), "talvik.network");
  std::unique_lock lock(roleMutex_);
  while (!stopping_) {
    if (server_ != Server::none || hostWants_ || (hostIsServing() && postedCount() == 0)) {
      // The host serves, or runs a task between two waits: sleep until the
      // alarm it sets on leaving its wait, so a host busy with a long task
      // hands the sockets over while a quick one wakes nobody. Work posted
      // meanwhile rings it sooner.
      lock.unlock();
      awaitTakeoverAlarm();
      lock.lock();
      if (!alarmRungForPost_ && postedCount() != 0) ++postsLeftToTakeover_;
      alarmRungForPost_ = false;
      renewTakeoverAlarm();
      continue;
    }
    server_ = Server::network;
    serving_ = std::this_thread::get_id();
    // While a host runs its loop, come back often enough to hand the sockets over.
    const int timeout = hostActive_ ? static_cast<int>(takeoverDelay.count()) : -1;
    lock.unlock();
    serveOnce(timeout);
    lock.lock();
    serving_ = std::thread::id();
    server_ = Server::none;
    roleChanged_.notify_all();
  }
  lock.unlock();
  OPENSSL_thread_stop();
}

void IoLoop::hostWait(Deadline deadline) {
  std::unique_lock lock(roleMutex_);
  if (stopping_) {
    lock.unlock();
    std::this_thread::sleep_until(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
    return;
  }
  hostActive_ = true;
  hostWants_ = true;
  while (server_ == Server::network) {
    interrupt();
    roleChanged_.wait(lock);
  }
  hostWants_ = false;
  server_ = Server::host;
  serving_ = std::this_thread::get_id();
  if (alarmArmed_ && quickHostWaits_ < burstHostWaits) setTakeoverAlarm(std::chrono::nanoseconds(0));
  const auto servingSince = std::chrono::steady_clock::now();
  lock.unlock();
  serveWhileHostIdle(deadline);
  lock.lock();
  serving_ = std::thread::id();
  server_ = Server::none;
  hostLastServed_ = std::chrono::steady_clock::now();
  quickHostWaits_ = hostLastServed_ - servingSince < quickHostWait ? quickHostWaits_ + 1 : 0;
  if (!alarmArmed_) setTakeoverAlarm(takeoverDelay);
}

void IoLoop::serveWhileHostIdle(Deadline deadline) {
  if (hostWakeRequested_.exchange(false)) {
    serveOnce(0);
    return;
  }
  // Rounds that give the main loop nothing to do stay here, so a burst of
  // reads hands the sockets over, and sets the alarm, once. Each round ends
  // by the deadline, so that the main loop's timers keep time while streams
  // flood.
  do {
    serveOnce(millisecondsUntil(deadline), deadline);
  } while (!hostWakeRequested_.exchange(false) && !stopping_ && std::chrono::steady_clock::now() < deadline);
}

void IoLoop::hostWake() {
  if (hostWakeRequested_.exchange(true)) return;
  // The serving thread sees the request when its round ends; any other
  // thread cuts the wait short.
  if (serving_.load() != std::this_thread::get_id()) interrupt();
}

void IoLoop::hostLeft() {
  {
    std::lock_guard lock(roleMutex_);
    hostActive_ = false;
    setTakeoverAlarm(std::chrono::nanoseconds(1));
  }
  roleChanged_.notify_all();
}

void IoLoop::setTakeoverAlarm(std::chrono::nanoseconds delay) {
  itimerspec when{};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
  when.it_value.tv_sec = static_cast<time_t>(seconds.count());
  when.it_value.tv_nsec = static_cast<long>((delay - seconds).count());
  ::timerfd_settime(takeoverAlarmFd_, 0, &when, nullptr);
  alarmArmed_ = delay.count() != 0;
  alarmDue_ = alarmArmed_ ? std::chrono::steady_clock::now() + delay : Deadline::max();
}

void IoLoop::alarmWithin(std::chrono::nanoseconds delay) {
  if (!alarmArmed_ || alarmDue_ > std::chrono::steady_clock::now() + delay) setTakeoverAlarm(delay);
}

void IoLoop::renewTakeoverAlarm() {
  alarmArmed_ = false;
  alarmDue_ = Deadline::max();
  // A serving host sets it when it leaves; one that left a moment ago may
  // have found it still set, so it is set again for the rest of the delay.
  if (server_ != Server::none || !hostActive_ || stopping_) return;
  const auto rest = hostLastServed_ + takeoverDelay - std::chrono::steady_clock::now();
  if (rest > std::chrono::steady_clock::duration::zero()) setTakeoverAlarm(rest);
}

void IoLoop::awaitTakeoverAlarm() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] auto readBytes = ::read(takeoverAlarmFd_, &expirations, sizeof expirations);
}

}  // namespace platform::net
