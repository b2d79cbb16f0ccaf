#include "tests/platform/ui/AllocationCount.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TALVIK_COUNTS_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVIK_COUNTS_THROUGH_SANITIZER 1
#endif
#endif

#if TALVIK_COUNTS_THROUGH_SANITIZER
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC's runtime has them without its header.
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_get_ownership(const volatile void* block);
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                              void (*freed)(const volatile void*));
}
#endif
#else
#include <malloc.h>
#endif

namespace {

thread_local bool counting = false;
thread_local std::ptrdiff_t held = 0;

}  // namespace

#if TALVIK_COUNTS_THROUGH_SANITIZER

// The sanitizer's own allocator keeps serving every form of new and delete,
// so its checks (a block made by new and freed by free, or made by new[] and
// freed by delete) stay on; its hooks only tell this counter.
namespace {

void counted(const volatile void*, std::size_t size) {
  if (counting) held += static_cast<std::ptrdiff_t>(size);
}

void uncounted(const volatile void* block) {
  // A block made before counting began and freed during it reads as a
  // negative count: the counter's users build from nothing. A block the
  // sanitizer does not own (freed twice, say) is left for it to report.
  if (counting && __sanitizer_get_ownership(block))
    held -= static_cast<std::ptrdiff_t>(__sanitizer_get_allocated_size(block));
}

const bool hooked = __sanitizer_install_malloc_and_free_hooks(counted, uncounted) != 0;

}  // namespace

#else

namespace {

void* allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block && counting) held += static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  return block;
}

void release(void* block) noexcept {
  if (!block) return;
  if (counting) held -= static_cast<std::ptrdiff_t>(malloc_usable_size(block));
  std::free(block);
}

}  // namespace

// Without the sanitizer nothing checks how a block is freed, so plain new and
// delete may be replaced; the array and aligned forms keep the runtime's own,
// which pair among themselves.
void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }

#endif

namespace ui::test {

HeldBytes::HeldBytes() {
#if TALVIK_COUNTS_THROUGH_SANITIZER
  if (!hooked) std::abort();
#endif
  held = 0;
  counting = true;
}

HeldBytes::~HeldBytes() { counting = false; }

std::ptrdiff_t HeldBytes::count() const { return held; }

}  // namespace ui::test
