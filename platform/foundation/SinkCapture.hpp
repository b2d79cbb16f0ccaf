#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Collects what an installable sink receives while it lives, then puts back
// whatever sink was installed before it. `Sinks` names the sink type and the
// static setSink that installs one and returns the one it replaces.
template <class Item, class Sinks>
class SinkCapture {
public:
  SinkCapture() : store_(std::make_shared<Store>()) {
    // The sink shares the store, so a capture torn down out of order never
    // leaves a sink that points at freed memory.
    previous_ = Sinks::setSink([store = store_](const auto& item) {
      std::lock_guard lock(store->mutex);
      store->items.emplace_back(item);
    });
  }
  ~SinkCapture() { Sinks::setSink(std::move(previous_)); }
  SinkCapture(const SinkCapture&) = delete;
  SinkCapture& operator=(const SinkCapture&) = delete;

  void clear() {
    std::lock_guard lock(store_->mutex);
    store_->items.clear();
  }

protected:
  std::vector<Item> items() const {
    std::lock_guard lock(store_->mutex);
    return store_->items;
  }

private:
  struct Store {
    mutable std::mutex mutex;
    std::vector<Item> items;
  };
  std::shared_ptr<Store> store_;
  typename Sinks::Sink previous_;
};

}  // namespace platform
