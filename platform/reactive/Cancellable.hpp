/*
 * Holds a cancel callback as its sole, move-only owner: moving hands the callback on, while
 * explicit cancelling, replacement by assignment and destruction all end in one method that runs
 * it at most once.
 */
#pragma once

#include <functional>
#include <utility>

namespace platform::reactive {

// Ends a subscription when cancelled or destroyed. Movable, not copyable.
class Cancellable {
public:
  Cancellable() = default;
  explicit Cancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Cancellable(Cancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Cancellable& operator=(Cancellable&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Cancellable(const Cancellable&) = delete;
  Cancellable& operator=(const Cancellable&) = delete;
  ~Cancellable() { cancel(); }

  void cancel() {
    // The member is emptied before the call, so a callback that cancels this object again finds
    // null and does nothing.
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

private:
  std::function<void()> cancel_;
};

}  // namespace platform::reactive
