/*
 * Runs one thread that sleeps in epoll until a descriptor is ready, a timer is due or another
 * thread writes to an eventfd. Each pass runs the ready handlers, then the posted tasks, then the
 * due timers. The mutex guards just the posted list; the handler and timer maps have no lock, so
 * other threads must reach them through post().
 */
#include "platform/net/IoLoop.hpp"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/dispatch/ProcessExit.hpp"

namespace platform::net {

// The loop is never deleted, so code that runs during process exit can still post to it.
IoLoop& IoLoop::shared() {
  static IoLoop* loop = new IoLoop();
  return *loop;
}

IoLoop::IoLoop() {
  dispatch::ProcessExit::arm();
  OPENSSL_init_ssl(0, nullptr);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epollFd_ < 0 || wakeFd_ < 0) throw std::runtime_error("cannot create the network loop");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wakeFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
  thread_ = std::thread([this] { run(); });
  dispatch::ProcessExit::addStopStep([this] { stop(); });
}

void IoLoop::stop() {
  stopping_ = true;
  std::uint64_t one = 1;
  // Ends a wait that could otherwise last a minute or, with no timers, for ever. The loop thread
  // cannot join itself, hence the check below.
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  if (thread_.joinable() && !isLoopThread()) thread_.join();
}

bool IoLoop::isLoopThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void IoLoop::post(Task task) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = posted_.empty();
    posted_.push_back(std::move(task));
  }
  // One wake is enough for a batch: runPosted() takes the whole list in one swap, so tasks added
  // to a non-empty list go along with the first.
  if (wasEmpty) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  }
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
      timers_.erase(it);
      return;
    }
  }
}

int IoLoop::nextTimeoutMs() const {
  if (timers_.empty()) return -1;
  auto wait = timers_.begin()->first - std::chrono::steady_clock::now();
  // Rounded up so the loop does not wake just before the timer is due and spin: 1.2 ms becomes 2.
  // An overdue -5 becomes 0, and 90 s is cut to 60 000, after which the loop waits again.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60'000));
}

void IoLoop::runPosted() {
  std::vector<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(posted_);
  }
  // The lock is released by now, so a task may post another; that one runs on the next pass.
  for (auto& task : tasks) task();
}

void IoLoop::runDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    // Moved out and erased before it runs, so the task may add or cancel timers without upsetting
    // this loop.
    auto task = std::move(timers_.begin()->second.second);
    timers_.erase(timers_.begin());
    task();
  }
}

void IoLoop::run() {
  ::pthread_setname_np(::pthread_self(), "talvik.network");
  constexpr int maxEvents = 64;
  epoll_event events[maxEvents];
  while (!stopping_) {
    int count = ::epoll_wait(epollFd_, events, maxEvents, nextTimeoutMs());
    if (count < 0 && errno != EINTR) break;
    for (int i = 0; i < count; ++i) {
      int fd = events[i].data.fd;
      if (fd == wakeFd_) {
        // Reading resets the eventfd's counter; left unread, it would make each later wait return
        // at once.
        std::uint64_t value;
        [[maybe_unused]] auto readBytes = ::read(wakeFd_, &value, sizeof value);
        continue;
      }
      // A handler may unwatch itself or others; hold it while it runs.
      auto it = handlers_.find(fd);
      if (it == handlers_.end()) continue;
      auto handler = it->second;
      (*handler)(events[i].events);
    }
    runPosted();
    runDueTimers();
  }
  OPENSSL_thread_stop();
}

}  // namespace platform::net
