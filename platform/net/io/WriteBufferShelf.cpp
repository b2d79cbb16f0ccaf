#include "platform/net/io/WriteBufferShelf.hpp"

#include <utility>

namespace platform::net {

std::vector<std::uint8_t> WriteBufferShelf::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(kept_, {});
}

void WriteBufferShelf::keep(std::vector<std::uint8_t> bytes) {
  if (bytes.capacity() > maxKept_) return;
  std::lock_guard lock(mutex_);
  // The one not kept is freed after the lock, as `bytes` goes.
  if (bytes.capacity() > kept_.capacity()) kept_.swap(bytes);
}

}  // namespace platform::net
