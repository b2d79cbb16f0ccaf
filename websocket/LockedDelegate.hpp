#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace websocket {

// A weak delegate that one thread sets while another calls it. get() hands
// out a strong reference so the call itself runs with no lock held: a
// delegate may reach back into its owner.
template <class Delegate>
class LockedDelegate {
public:
  void set(std::weak_ptr<Delegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<Delegate> get() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
  }

private:
  mutable std::mutex mutex_;
  std::weak_ptr<Delegate> delegate_;
};

}  // namespace websocket
