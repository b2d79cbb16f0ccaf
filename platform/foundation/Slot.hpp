#pragma once

#include <mutex>
#include <utility>

#include "platform/foundation/Immortal.hpp"

namespace platform {

// A process-wide value that the host or a test installs and the library reads
// from any thread. Like `Immortal`, it is never destroyed, so threads still
// running at exit can read it. A replaced value is released after the lock
// is dropped: its destructor may reach code that reads this slot again.
template <class T>
class Slot {
public:
  template <class... Args>
  explicit Slot(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return *value_;
  }

  // The installed value, or the one `make` builds when nothing is installed.
  template <class Make>
  T getOrMake(Make&& make) {
    std::lock_guard lock(mutex_);
    if (!*value_) *value_ = std::forward<Make>(make)();
    return *value_;
  }

  T exchange(T value) {
    std::lock_guard lock(mutex_);
    return std::exchange(*value_, std::move(value));
  }

  void set(T value) { [[maybe_unused]] T previous = exchange(std::move(value)); }

  // Runs `use` on the value under the lock, for reads and writes that must
  // not interleave with another thread's.
  template <class Use>
  decltype(auto) with(Use&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use)(*value_);
  }

private:
  mutable std::mutex mutex_;
  Immortal<T> value_;
};

}  // namespace platform
