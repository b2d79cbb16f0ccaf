/*
 * Registers a GoogleTest global environment during static initialization.
 */
#include "tests/ui/kit/FrameworkBundleEnvironment.hpp"

namespace talvik::testing {
namespace {

// GoogleTest takes ownership of the pointer, so it must not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new FrameworkBundleEnvironment);

}  // namespace
}  // namespace talvik::testing
