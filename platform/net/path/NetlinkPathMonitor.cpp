#include "platform/net/path/NetlinkPathMonitor.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/Logger.hpp"
#include "platform/net/io/IoLoop.hpp"
#include "platform/net/path/NetlinkPathState.hpp"
#include "platform/foundation/Immortal.hpp"

namespace platform::net {

namespace {

const log::Logger& logger() {
  static const platform::Immortal<log::Logger> instance("platform", "pathmonitor");
  return *instance;
}

// Dump parts are at most 32 KiB; a larger read never truncates one.
constexpr std::size_t readBufferSize = 64 * 1024;
constexpr int receiveBufferSize = 1 << 20;
constexpr int maxReadsPerWake = 64;
constexpr auto sendRetryDelay = std::chrono::milliseconds(100);

// A non-blocking rtnetlink socket that hears link, address and route changes;
// -1 with errno set when the system refuses one.
int openRouteSocket() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  // Best effort: a bigger buffer makes overruns during change storms rarer.
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof receiveBufferSize);
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

// Shared by the monitor, the network thread and the queue items it posts.
// The fields under `mutex` may be touched from any thread; the rest belong
// to the network thread.
struct NetlinkPathMonitor::Reader : std::enable_shared_from_this<Reader> {
  mutable std::mutex mutex;
  UpdateHandler handler;
  Path path;
  std::shared_ptr<dispatch::Queue> queue;
  bool started = false;
  bool cancelled = false;

  int fd = -1;
  NetlinkPathState state;
  std::optional<PathStatus> reported;
  std::vector<std::uint8_t> buffer;
  bool retryScheduled = false;

  void watch(int socket) {
    fd = socket;
    buffer.resize(readBufferSize);
    IoLoop::shared().watch(fd, EPOLLIN, [self = shared_from_this()](std::uint32_t) { self->readAvailable(); });
    sendDueRequest();
  }

  void stop() {
    if (fd < 0) return;
    IoLoop::shared().unwatch(fd);
    ::close(fd);
    fd = -1;
    buffer = {};
  }

  // Reads what is queued, in bounded batches so a long dump leaves the
  // network thread to other sockets in between.
  void readAvailable() {
    for (int reads = 0; fd >= 0 && reads < maxReadsPerWake; ++reads) {
      sockaddr_nl sender{};
      iovec part{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &sender;
      message.msg_namelen = sizeof sender;
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      const ssize_t length = ::recvmsg(fd, &message, MSG_DONTWAIT);
      if (length < 0) {
        if (errno == EINTR) continue;
        // The kernel dropped messages that did not fit: the tables are stale.
        if (errno == ENOBUFS) {
          state.overrun();
          continue;
        }
        break;  // EAGAIN: all read
      }
      if (message.msg_flags & MSG_TRUNC) {
        state.overrun();
        continue;
      }
      // Only the kernel speaks for the routing tables; another process could
      // address this socket directly.
      if (sender.nl_pid != 0) continue;
      state.consume(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)));
    }
    sendDueRequest();
    publish();
  }

  void sendDueRequest() {
    if (fd < 0) return;
    auto request = state.nextRequest();
    if (!request) return;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const auto sent =
        ::sendto(fd, request->data(), request->size(), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    if (sent == static_cast<ssize_t>(request->size())) return;
    state.requestFailed();
    if (retryScheduled) return;
    retryScheduled = true;
    IoLoop::shared().addTimer(sendRetryDelay, [self = shared_from_this()] {
      self->retryScheduled = false;
      self->sendDueRequest();
    });
  }

  // Tells the handler about the first reading and every change after it.
  void publish() {
    if (!state.isSynced()) return;
    const PathStatus status = state.status();
    if (reported == status) return;
    reported = status;
    report(Path{status});
  }

  void report(const Path& newPath) {
    std::shared_ptr<dispatch::Queue> target;
    {
      std::lock_guard lock(mutex);
      path = newPath;
      target = queue;
    }
    target->async([self = shared_from_this(), newPath] { self->deliver(newPath); });
  }

  void deliver(const Path& newPath) {
    UpdateHandler current;
    {
      std::lock_guard lock(mutex);
      if (cancelled) return;
      current = handler;
    }
    if (current) current(newPath);
  }
};

NetlinkPathMonitor::NetlinkPathMonitor() : reader_(std::make_shared<Reader>()) {}

NetlinkPathMonitor::~NetlinkPathMonitor() { cancel(); }

void NetlinkPathMonitor::setPathUpdateHandler(UpdateHandler handler) {
  std::lock_guard lock(reader_->mutex);
  reader_->handler = std::move(handler);
}

void NetlinkPathMonitor::start(std::shared_ptr<dispatch::Queue> queue) {
  if (!queue) return;
  int openError = 0;
  {
    // Opening and posting under the lock keeps a cancel() from another thread
    // from posting its stop before the watch.
    std::lock_guard lock(reader_->mutex);
    if (reader_->started || reader_->cancelled) return;
    reader_->started = true;
    reader_->queue = std::move(queue);
    const int fd = openRouteSocket();
    if (fd >= 0) {
      IoLoop::shared().post([reader = reader_, fd] { reader->watch(fd); });
      return;
    }
    openError = errno;
  }
  // Without the routing tables nothing is known; an offline banner that never
  // clears would be worse than requests failing on their own.
  logger().log(log::LogType::error,
               std::string("cannot watch the network path: ") + std::strerror(openError) + "; taking it as satisfied");
  reader_->report(Path{PathStatus::satisfied});
}

void NetlinkPathMonitor::cancel() {
  std::lock_guard lock(reader_->mutex);
  if (reader_->cancelled) return;
  reader_->cancelled = true;
  if (reader_->started) IoLoop::shared().post([reader = reader_] { reader->stop(); });
}

Path NetlinkPathMonitor::currentPath() const {
  std::lock_guard lock(reader_->mutex);
  return reader_->path;
}

}  // namespace platform::net
