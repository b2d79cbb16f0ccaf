#include "platform/foundation/RunState.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Immortal.hpp"

namespace platform {

namespace {

std::atomic<std::shared_ptr<RunState>>& currentStore() {
  static Immortal<std::atomic<std::shared_ptr<RunState>>> store(std::make_shared<RunState>());
  return *store;
}

}  // namespace

RunState::~RunState() {
  // Later objects may use earlier ones while they end.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) made->second(made->first);
}

std::shared_ptr<RunState> RunState::current() { return currentStore().load(); }

void RunState::renew() {
  // The old store ends here unless someone still holds it.
  auto previous = currentStore().exchange(std::make_shared<RunState>());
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
