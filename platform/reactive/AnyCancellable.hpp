#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::reactive {

class CancellableSet;

// Cancels its subscription when cancelled or destroyed. Movable, not copyable.
class AnyCancellable {
public:
  AnyCancellable() = default;
  explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  AnyCancellable(AnyCancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  AnyCancellable& operator=(AnyCancellable&& other) noexcept;
  AnyCancellable(const AnyCancellable&) = delete;
  AnyCancellable& operator=(const AnyCancellable&) = delete;
  ~AnyCancellable() { cancel(); }

  void cancel();
  void store(CancellableSet& set) &&;

private:
  std::function<void()> cancel_;
};

// Owns subscriptions; clearing or destroying the set cancels them all.
class CancellableSet {
public:
  CancellableSet() = default;
  CancellableSet(CancellableSet&&) = default;
  // Replacing a set cancels what the old one held.
  CancellableSet& operator=(CancellableSet&& other) noexcept;
  ~CancellableSet() { clear(); }

  void insert(AnyCancellable cancellable);
  void clear();
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

private:
  std::vector<AnyCancellable> items_;
};

}  // namespace platform::reactive
