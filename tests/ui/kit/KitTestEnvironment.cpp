#include "tests/ui/kit/FrameworkBundleEnvironment.hpp"

namespace talvik::testing {
namespace {

// Fixtures here point the resources directory at a scratch Config list.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new FrameworkBundleEnvironment);

}  // namespace
}  // namespace talvik::testing
