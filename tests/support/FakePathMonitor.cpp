/*
 * Lets a test play the system's path monitoring: a status given to report() becomes the current
 * path and goes to the update handler on the monitor's queue. The factory puts a hook into
 * PathMonitor::setFactory and shares its state with that hook, which notes the monitors it makes.
 * One mutex guards a monitor's fields, another the factory's state.
 */
#include "tests/support/FakePathMonitor.hpp"

namespace talvik::test {

using platform::net::Path;
using platform::net::PathStatus;

FakePathMonitor::FakePathMonitor(PathStatus initial) : path_{initial} {}

void FakePathMonitor::setPathUpdateHandler(UpdateHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakePathMonitor::start(std::shared_ptr<platform::dispatch::Queue> queue) {
  std::lock_guard lock(mutex_);
  queue_ = std::move(queue);
}

void FakePathMonitor::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
}

Path FakePathMonitor::currentPath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void FakePathMonitor::report(PathStatus status) {
  std::lock_guard lock(mutex_);
  path_ = Path{status};
  // The path has changed by now, so currentPath() shows the new status even when nothing is
  // reported. A later start() does not catch up on it.
  if (!queue_ || cancelled_ || !handler_) return;
  // The block takes copies, so it needs neither the lock nor the monitor when it runs.
  queue_->async([handler = handler_, path = path_] { handler(path); });
}

void FakePathMonitor::setCurrentStatus(PathStatus status) {
  std::lock_guard lock(mutex_);
  path_ = Path{status};
}

bool FakePathMonitor::isStarted() const {
  std::lock_guard lock(mutex_);
  return queue_ != nullptr;
}

bool FakePathMonitor::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::string FakePathMonitor::queueLabel() const {
  std::lock_guard lock(mutex_);
  return queue_ ? queue_->label() : std::string();
}

FakePathMonitorFactory::FakePathMonitorFactory(PathStatus initial) : state_(std::make_shared<State>()) {
  state_->initial = initial;
  platform::net::PathMonitor::setFactory([state = state_] {
    std::lock_guard lock(state->mutex);
    auto monitor = std::make_shared<FakePathMonitor>(state->initial);
    state->made.push_back(monitor);
    return std::shared_ptr<platform::net::PathMonitor>(monitor);
  });
}

FakePathMonitorFactory::~FakePathMonitorFactory() { platform::net::PathMonitor::setFactory(nullptr); }

void FakePathMonitorFactory::setInitialStatus(PathStatus status) {
  std::lock_guard lock(state_->mutex);
  state_->initial = status;
}

// Entries of monitors that have gone still count.
std::size_t FakePathMonitorFactory::madeCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->made.size();
}

std::shared_ptr<FakePathMonitor> FakePathMonitorFactory::latest() const {
  std::lock_guard lock(state_->mutex);
  // Null too when the last one made has gone, even if an earlier one still lives.
  return state_->made.empty() ? nullptr : state_->made.back().lock();
}

}  // namespace talvik::test
