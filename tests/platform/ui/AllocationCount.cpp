#include "tests/platform/ui/AllocationCount.hpp"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool counting = false;
thread_local std::ptrdiff_t held = 0;

void* allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block && counting) held += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  return block;
}

void release(void* block) noexcept {
  if (!block) return;
  // A block made before counting began and freed during it reads as a
  // negative count: the counter's users build from nothing.
  if (counting) held -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

namespace ui::test {

HeldBytes::HeldBytes() {
  held = 0;
  counting = true;
}

HeldBytes::~HeldBytes() { counting = false; }

std::ptrdiff_t HeldBytes::count() const { return held; }

}  // namespace ui::test

// The plain forms and those that pair with them on delete; the array and
// aligned forms keep the runtime's own, which pair among themselves.
void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
