#include "tests/ui/kit/FrameworkBundleEnvironment.hpp"

namespace talvik::testing {
namespace {

// The backend fixtures point the resources directory at a generated Config list without images.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new FrameworkBundleEnvironment);

}  // namespace
}  // namespace talvik::testing
