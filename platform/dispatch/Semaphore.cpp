#include "platform/dispatch/Semaphore.hpp"

#include <chrono>

namespace platform::dispatch {

void Semaphore::signal() {
  // Notified under the lock: a waiter that wakes may destroy the semaphore at once.
  std::lock_guard lock(mutex_);
  ++value_;
  available_.notify_one();
}

void Semaphore::wait() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return value_ > 0; });
  --value_;
}

bool Semaphore::waitFor(double seconds) {
  std::unique_lock lock(mutex_);
  if (!available_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return value_ > 0; })) return false;
  --value_;
  return true;
}

}  // namespace platform::dispatch
