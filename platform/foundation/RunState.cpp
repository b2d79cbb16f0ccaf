#include "platform/foundation/RunState.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/foundation/Immortal.hpp"

namespace platform {

namespace {

// Under a mutex rather than in a std::atomic<std::shared_ptr>: the standard
// library's atomic shared_ptr releases its internal lock with relaxed order
// after a load, so a load and a renew on two threads race on the pointer.
struct CurrentStore {
  std::mutex mutex;
  std::shared_ptr<RunState> store = std::make_shared<RunState>();
};

CurrentStore& currentStore() {
  static Immortal<CurrentStore> current;
  return *current;
}

}  // namespace

RunState::~RunState() {
  // Later objects may use earlier ones while they end.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) made->second(made->first);
}

std::shared_ptr<RunState> RunState::current() {
  auto& current = currentStore();
  std::lock_guard lock(current.mutex);
  return current.store;
}

void RunState::renew() {
  auto fresh = std::make_shared<RunState>();
  std::shared_ptr<RunState> previous;
  {
    auto& current = currentStore();
    std::lock_guard lock(current.mutex);
    previous = std::exchange(current.store, std::move(fresh));
  }
  // The old store ends here, outside the lock (its objects may look up the
  // current one as they end), unless someone still holds it.
}

std::size_t RunState::nextIndex() {
  static std::atomic<std::size_t> next{0};
  const std::size_t index = next++;
  if (index >= capacity) {
    std::fputs("RunState: more kinds of state than slots\n", stderr);
    std::abort();
  }
  return index;
}

void* RunState::make(std::size_t index, void* (*create)(), Destroy destroy) {
  std::lock_guard lock(mutex_);
  if (void* object = objects_[index].load(std::memory_order_acquire)) return object;
  void* object = create();
  made_.emplace_back(object, destroy);
  objects_[index].store(object, std::memory_order_release);
  return object;
}

}  // namespace platform
