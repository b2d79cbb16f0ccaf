/*
 * Reports a satisfied path on the caller's queue after start() and keeps it for currentPath(). The
 * queued block holds the shared state rather than the monitor, so it can still run once the
 * monitor is gone.
 */
#include "platform/net/NetlinkPathMonitor.hpp"

namespace platform::net {

// Placeholder until the rtnetlink reader lands: reports a satisfied path once.
struct NetlinkPathMonitor::State {
  mutable std::mutex mutex;
  UpdateHandler handler;
  Path path;
};

NetlinkPathMonitor::NetlinkPathMonitor() : state_(std::make_shared<State>()) {}
NetlinkPathMonitor::~NetlinkPathMonitor() = default;

void NetlinkPathMonitor::setPathUpdateHandler(UpdateHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void NetlinkPathMonitor::start(std::shared_ptr<dispatch::Queue> queue) {
  auto state = state_;
  queue->async([state] {
    UpdateHandler handler;
    {
      std::lock_guard lock(state->mutex);
      state->path.status = PathStatus::satisfied;
      // Copied out so that the handler runs without the mutex and may call currentPath() or
      // setPathUpdateHandler() without deadlock.
      handler = state->handler;
    }
    if (handler) handler(Path{PathStatus::satisfied});
  });
}

void NetlinkPathMonitor::cancel() {}

Path NetlinkPathMonitor::currentPath() const {
  std::lock_guard lock(state_->mutex);
  return state_->path;
}

}  // namespace platform::net
