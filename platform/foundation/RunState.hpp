#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The library's process-wide state of one run, in one store: what the host
// set (file locations, its details, the theme), values read once and kept,
// the service locator. Each object is made in the current store on first use
// and lives as long as that store. renew() puts a fresh store in place (the
// library's owner does it as the last step of its shutdown); whoever still
// holds the old store keeps it until it lets go. The current store is never
// destroyed at process exit, so a thread still running then finds its state.
class RunState {
public:
  RunState() = default;
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  static std::shared_ptr<RunState> current();
  static void renew();

  // Made on first use; a lookup after that is one atomic load.
  template <class T>
  T& get() {
    const std::size_t index = indexOf<T>();
    if (void* object = objects_[index].load(std::memory_order_acquire)) return *static_cast<T*>(object);
    return *static_cast<T*>(make(
        index, []() -> void* { return new T(); }, [](void* object) { delete static_cast<T*>(object); }));
  }

  // For state that is read once: the T of the current store, valid until the
  // store is renewed.
  template <class T>
  static T& ofCurrent() {
    return current()->get<T>();
  }

private:
  static constexpr std::size_t capacity = 32;
  using Destroy = void (*)(void*);

  static std::size_t nextIndex();
  template <class T>
  static std::size_t indexOf() {
    static const std::size_t index = nextIndex();
    return index;
  }
  void* make(std::size_t index, void* (*create)(), Destroy destroy);

  std::array<std::atomic<void*>, capacity> objects_{};
  // Recursive: an object may read another while it is made.
  std::recursive_mutex mutex_;
  std::vector<std::pair<void*, Destroy>> made_;
};

}  // namespace platform
