#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// Holds a process-wide object that is built on first use and never destroyed.
// Library threads may still run while the process exits, and static
// destructors run in an order nobody controls; an object they can reach must
// outlive them all. Its storage is static, so leak checkers still see
// everything it holds.
template <class T>
class Immortal {
public:
  template <class... Args>
  explicit Immortal(Args&&... args) {
    if constexpr (std::is_aggregate_v<T>) {
      object_ = new (storage_) T{std::forward<Args>(args)...};
    } else {
      object_ = new (storage_) T(std::forward<Args>(args)...);
    }
  }
  ~Immortal() = default;
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  T* get() const { return object_; }

private:
  alignas(T) unsigned char storage_[sizeof(T)];
  T* object_;
};

}  // namespace platform
