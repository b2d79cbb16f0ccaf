// The allocation counter of these tests leaves the sanitizer's checks on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "tests/platform/ui/AllocationCount.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TALVIK_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVIK_TESTS_UNDER_ASAN 1
#endif
#endif

namespace ui::test {
namespace {

// Else the bounds the text tests set on what they hold would pass unread.
TEST(AllocationCountTest, ABlockOfPlainNewCountsWhileHeld) {
  HeldBytes counter;
  auto* block = new std::uint64_t[512];  // the runtime's own array form
  std::uint64_t* volatile one = new std::uint64_t(1);
  const auto held = counter.count();
  delete one;
  delete[] block;
  EXPECT_GE(held, static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)));
  EXPECT_LE(counter.count(), held - static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)));
}

#if TALVIK_TESTS_UNDER_ASAN
TEST(AllocationCountDeathTest, ABlockOfNewFreedByFreeIsStillReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        void* volatile block = new int(1);
        std::free(block);
      },
      "alloc-dealloc-mismatch");
}

// The counter's hook runs before the sanitizer has checked the block.
TEST(AllocationCountDeathTest, ADoubleFreeWhileCountingIsReportedAsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HeldBytes counter;
        int* volatile block = new int(1);
        delete block;
        delete block;
      },
      "attempting double-free");
}
#endif

}  // namespace
}  // namespace ui::test
