#pragma once

#include <cstddef>

namespace ui::test {

// Bytes that the heap handed out on this thread and that are still held,
// while a counter lives: through plain `new`, and under AddressSanitizer
// through every allocation. Other threads and earlier blocks are not counted.
class HeldBytes {
public:
  HeldBytes();
  ~HeldBytes();
  HeldBytes(const HeldBytes&) = delete;
  HeldBytes& operator=(const HeldBytes&) = delete;

  std::ptrdiff_t count() const;
};

}  // namespace ui::test
