#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::net {

// Keeps the allocation of one sent write buffer for the next write, so that a
// run of large messages does not fault in fresh pages for each of them (the
// allocator returns freed large blocks to the system). The writer takes from
// it on any thread; the stream keeps what it has sent, on its own thread.
class WriteBufferShelf {
public:
  static constexpr std::size_t defaultMaxKept = 4 * 1024 * 1024;

  explicit WriteBufferShelf(std::size_t maxKept = defaultMaxKept) : maxKept_(maxKept) {}

  // The kept buffer with whatever it held last, or an empty one.
  std::vector<std::uint8_t> take();
  // Keeps the larger of `bytes` and what is kept; nothing above the cap.
  void keep(std::vector<std::uint8_t> bytes);

private:
  std::mutex mutex_;
  std::vector<std::uint8_t> kept_;
  const std::size_t maxKept_;
};

}  // namespace platform::net
