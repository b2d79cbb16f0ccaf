#include <gtest/gtest.h>

#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"

namespace talvik::testing {
namespace {

// The library's bundle is made once per process from the resources directory
// of that moment; the backend fixtures point that directory at a generated
// Config list without images, so the bundle is made from the real resources
// before any test runs.
class FrameworkBundleEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ResourceBundle::resetForTesting();
    (void)frameworkBundle();
  }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new FrameworkBundleEnvironment);

}  // namespace
}  // namespace talvik::testing
